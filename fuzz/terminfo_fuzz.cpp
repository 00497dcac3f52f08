// The terminal description reader on descriptions made from the input: every capability
// that the reader looks at is present or not, with any value, in a well-formed compiled
// description (the legacy or the 32-bit number format, with ncurses' extended section),
// handed over in TERMINFO as ncurses takes it there ("hex:" and the file's bytes). No
// crash; the size read is the one written (ncurses fills in one that is not); the moves and erases
// that the reader formats itself come out as the terminfo interpreter formats them; and the
// renderer draws a screen of every glyph and colour with what it read, at the model's size and a
// larger one, and the notice of a small terminal.
//
// A file of arbitrary bytes is not the input: ncurses' own reader does not survive one
// (tigetstr reads a null name from a mangled extended section), and the database is the
// system's, not the user's.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen_model.h"
#include "terminal/renderer.h"
#include "terminal/terminfo.h"

// Last: its macros (lines, columns, tab ...) would rewrite the names of the headers above.
#include <term.h>

namespace {

// The capabilities the reader looks at; the extended ones are ncurses' user-defined names.
const char* const kFlags[] = {"am", "bce", "xenl"};
const char* const kNumbers[] = {"colors", "lines", "cols"};
const char* const kStrings[] = {
    "clear", "sgr0",  "bold", "blink", "rev",  "civis", "cnorm", "smacs", "rmacs", "enacs",
    "smcup", "rmcup", "smkx", "rmkx",  "cr",   "cud1",  "cuf1",  "ind",   "sc",    "rc",
    "u7",    "bel",   "cup",  "hpa",   "cuf",  "cub",   "ech",   "el",    "csr",   "setaf",
    "setab", "setf",  "setb", "acsc",  "rmir", "kcuu1", "kcud1", "kcub1", "kcuf1", "khome",
    "ka1",   "kend",  "kc1",  "kpp",   "ka3",  "knp",   "kc3",   "kich1", "kdch1", "kent",
    "kcbt",  "kf1",   "kf2",  "kf10",  "kf12"};
const char* const kExtendedFlags[] = {"XT"};
const char* const kExtendedStrings[] = {"BD", "fd", "Se"};

int IndexOf(const char* name, NCURSES_CONST char* const* names) {
  for (int i = 0; names[i]; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  std::abort();
}

// The places of the capabilities in the description's tables, found once.
struct Places {
  std::vector<int> flags, numbers, strings;
  int rows = 0, cols = 0;  // (term.h takes the names lines and columns)
};

const Places& PlacesOfCapabilities() {
  static const Places places = [] {
    Places p;
    for (const char* name : kFlags) p.flags.push_back(IndexOf(name, boolnames));
    for (const char* name : kNumbers) p.numbers.push_back(IndexOf(name, numnames));
    for (const char* name : kStrings) p.strings.push_back(IndexOf(name, strnames));
    p.rows = IndexOf("lines", numnames);
    p.cols = IndexOf("cols", numnames);
    return p;
  }();
  return places;
}

// A compiled description, as term(5) lays it out: little-endian shorts (numbers in shorts
// or, in the 32-bit format, ints), each part after the names and the flags on an even byte.
class Compiled {
 public:
  void Short(int value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    bytes_.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  void Int(std::int32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes_.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF));
  }
  void Bytes(const std::string& text) { bytes_ += text; }
  void Align() {
    if (bytes_.size() % 2) bytes_.push_back('\0');
  }
  const std::string& Text() const { return bytes_; }

 private:
  std::string bytes_;
};

// A string table of NUL-ended values; absent values have the offset -1.
struct StringTable {
  std::vector<int> offsets;
  std::string text;
  void Add(const std::string& value) {
    offsets.push_back(static_cast<int>(text.size()));
    text += value;
    text += '\0';
  }
  void Absent() { offsets.push_back(-1); }
};

std::string Value(FuzzedDataProvider& input) {
  // A NUL ends a string in the file: the reader can never see one.
  std::string value = input.ConsumeRandomLengthString(48);
  value.resize(std::strlen(value.c_str()));
  return value;
}

// The description's bytes; its size (rows, columns) goes to size.
std::string MakeDescription(FuzzedDataProvider& input, std::int32_t size[2]) {
  const Places& places = PlacesOfCapabilities();
  const bool wide_numbers = input.ConsumeBool();
  std::vector<char> flags(BOOLCOUNT, 0);
  for (int index : places.flags) flags[index] = input.ConsumeBool();
  std::vector<std::int32_t> numbers(NUMCOUNT, -1);
  for (int index : places.numbers)
    numbers[index] = wide_numbers ? input.ConsumeIntegralInRange<std::int32_t>(-1, 0x7FFFFFFF)
                                  : input.ConsumeIntegralInRange<std::int32_t>(-1, 0x7FFF);
  size[0] = numbers[places.rows];
  size[1] = numbers[places.cols];
  std::vector<std::string> strings(STRCOUNT);
  std::vector<bool> present(STRCOUNT, false);
  for (int index : places.strings) {
    present[index] = input.ConsumeBool();
    if (present[index]) strings[index] = Value(input);
  }
  StringTable table;
  for (int i = 0; i < STRCOUNT; ++i) present[i] ? table.Add(strings[i]) : table.Absent();

  const std::string names = "fuzz|a description made by the fuzz target";
  Compiled file;
  file.Short(wide_numbers ? 01036 : 0432);
  file.Short(static_cast<int>(names.size() + 1));
  file.Short(BOOLCOUNT);
  file.Short(NUMCOUNT);
  file.Short(STRCOUNT);
  file.Short(static_cast<int>(table.text.size()));
  file.Bytes(names + '\0');
  file.Bytes(std::string(flags.begin(), flags.end()));
  file.Align();
  for (std::int32_t n : numbers) wide_numbers ? file.Int(n) : file.Short(n);
  for (int offset : table.offsets) file.Short(offset);
  file.Bytes(table.text);
  file.Align();

  // The extended section: flags, then the values of the strings, then all the names.
  std::string extended_flags;
  for (std::size_t i = 0; i < std::size(kExtendedFlags); ++i)
    extended_flags += static_cast<char>(input.ConsumeBool());
  StringTable extended;
  for (std::size_t i = 0; i < std::size(kExtendedStrings); ++i) {
    std::string value = Value(input);
    input.ConsumeBool() ? extended.Add(value) : extended.Absent();
  }
  StringTable extended_names;
  for (const char* name : kExtendedFlags) extended_names.Add(name);
  for (const char* name : kExtendedStrings) extended_names.Add(name);
  file.Short(static_cast<int>(std::size(kExtendedFlags)));
  file.Short(0);
  file.Short(static_cast<int>(std::size(kExtendedStrings)));
  file.Short(static_cast<int>(extended.offsets.size() + extended_names.offsets.size()));
  file.Short(static_cast<int>(extended.text.size() + extended_names.text.size()));
  file.Bytes(extended_flags);
  file.Align();
  for (int offset : extended.offsets) file.Short(offset);
  for (int offset : extended_names.offsets) file.Short(offset);
  file.Bytes(extended.text);
  file.Bytes(extended_names.text);
  return file.Text();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// TERMINFO with the description itself: no file, and nothing left behind. setenv would keep
// every value it was given (glibc never frees one), so the environment holds one buffer of
// ours, rewritten in place for each input: putenv of the same string adds nothing.
void HandOver(const std::string& description) {
  static const char kDigits[] = "0123456789abcdef";
  static const char kName[] = "TERMINFO=hex:";
  // Far above the largest description the input makes (about 6 KB).
  static char value[1 << 16];
  const std::size_t prefix = sizeof kName - 1;
  if (prefix + 2 * description.size() + 1 > sizeof value) Fail("description too long");
  std::memcpy(value, kName, prefix);
  char* out = value + prefix;
  for (unsigned char c : description) {
    *out++ = kDigits[c >> 4];
    *out++ = kDigits[c & 15];
  }
  *out = '\0';
  if (putenv(value) != 0) Fail("cannot set TERMINFO");
}

void CheckFormatting(const dorvalis::TerminalStrings& s) {
  const int kValues[][2] = {{0, 0}, {1, 9}, {24, 79}, {99, 299}};
  for (const std::string* capability : {&s.move_to, &s.move_to_column, &s.move_right, &s.move_left,
                                        &s.erase_cells, &s.set_region}) {
    if (capability->empty()) continue;
    for (const auto& [p1, p2] : kValues) {
      const char* interpreted = tiparm(capability->c_str(), p1, p2, 0, 0, 0, 0, 0, 0, 0);
      const std::string expected = interpreted ? interpreted : "";
      // Delays, also those that the formatting makes ($%+<5>), are tputs's business.
      if (expected.find("$<") != std::string::npos) continue;
      if (s.format(*capability, p1, p2) != expected)
        Fail("formatted unlike the interpreter: " + *capability);
    }
  }
}

dorvalis::ScreenModel EveryGlyphAndColour() {
  dorvalis::ScreenModel screen;
  for (int glyph = 0; glyph < 256; ++glyph) {
    screen.SetColours(glyph % 32, (glyph / 32) % 8);
    screen.MoveCursor(glyph / 80 + 1, glyph % 80 + 1);
    // Codes that act instead of showing are drawn as their neighbours.
    const char c = static_cast<char>(glyph);
    screen.PutText(dorvalis::ShowsAsGlyphs(std::string_view(&c, 1)) ? std::string(1, c) : "x");
  }
  screen.MoveCursor(dorvalis::kRows, 1);
  screen.SetColours(14, 1);
  screen.PutText(std::string(dorvalis::kColumns, ' '));
  return screen;
}

void Draw(const dorvalis::TerminalStrings& strings) {
  static const dorvalis::ScreenModel screen = EveryGlyphAndColour();
  static const dorvalis::ScreenModel blank;
  std::string bytes;
  dorvalis::Renderer renderer(strings);
  renderer.Repaint(blank, 25, 80, bytes);
  renderer.Update(screen, true, bytes);
  renderer.Repaint(screen, 30, 100, bytes);
  renderer.Update(blank, false, bytes);
  renderer.TooSmallNotice(20, 70, bytes);
}

// A size not written is ncurses' default (24 x 80). The library keeps the size in 16 bits
// for the program, cut to its low half: a size past 32767 is no terminal's, and only a
// negative cut reads as none.
int SizeAsRead(std::int32_t written, int standard) {
  if (written <= 0) return standard;
  if (written <= INT16_MAX) return written;
  return std::max(0, static_cast<int>(static_cast<std::int16_t>(written)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Only the description decides: no other database, no size from the environment.
  unsetenv("TERMINFO_DIRS");
  unsetenv("LINES");
  unsetenv("COLUMNS");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool utf8 = input.ConsumeBool();
  std::int32_t written[2];
  HandOver(MakeDescription(input, written));
  dorvalis::TerminalDescription description;
  std::string cause;
  if (!dorvalis::ReadTerminalDescription("fuzz", -1, utf8, description, &cause)) return 0;
  if (description.rows_given != SizeAsRead(written[0], 24) ||
      description.columns_given != SizeAsRead(written[1], 80))
    Fail("the size read is not the one written");
  CheckFormatting(description.strings);
  Draw(description.strings);
  return 0;
}

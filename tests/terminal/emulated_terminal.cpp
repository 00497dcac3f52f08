// Apart from the fuzz target's own file, so that the fuzzer's coverage is the renderer's,
// not that of this comparison.
#include "emulated_terminal.h"

#include <string_view>

#include "text/cp437.h"

namespace dorvalis {

namespace {

// PC colour numbers as the ANSI colours a terminal numbers them by.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Unicode of the VT100 line-drawing characters, as the emulator shows them.
char32_t LineDrawing(char c) {
  switch (c) {
    case 'q':
      return U'\u2500';
    case 'x':
      return U'\u2502';
    case 'l':
      return U'\u250C';
    case 'k':
      return U'\u2510';
    case 'm':
      return U'\u2514';
    case 'j':
      return U'\u2518';
    case 't':
      return U'\u251C';
    case 'u':
      return U'\u2524';
    case 'w':
      return U'\u252C';
    case 'v':
      return U'\u2534';
    case 'n':
      return U'\u253C';
    case 'a':
      return U'\u2592';
    case 'f':
      return U'\u00B0';
    case 'g':
      return U'\u00B1';
    case '~':
      return U'\u00B7';
    default:
      return 0;
  }
}

// What a terminal without Unicode can show of a picture: the VT100 line-drawing character of
// its shape (double lines as single ones, the three shades as one), by the letter that
// selects it in the terminal's alternate set, else an ASCII stand-in. Keyed by the pictures,
// so that a glyph sent as the wrong shape is caught.
struct Shape {
  std::u32string_view pictures;
  char acs;  // the letter of the alternate set (terminfo's acsc)
  char ascii;
};
constexpr Shape kShapes[] = {
    {U"\u2500\u2550", 'q', '-'}, {U"\u2502\u2551", 'x', '|'}, {U"\u250C\u2554", 'l', '+'},
    {U"\u2510\u2557", 'k', '+'}, {U"\u2514\u255A", 'm', '+'}, {U"\u2518\u255D", 'j', '+'},
    {U"\u251C", 't', '+'},       {U"\u2524", 'u', '+'},       {U"\u252C", 'w', '+'},
    {U"\u2534", 'v', '+'},       {U"\u253C", 'n', '+'},       {U"\u2591\u2592\u2593", 'a', ':'},
    {U"\u2588", '0', '#'},       {U"\u00B0", 'f', '\''},      {U"\u00B1", 'g', '#'},
    {U"\u25A0", '~', 'o'},       {U"\u2191", '-', '^'},       {U"\u2193", '.', 'v'},
    {U"\u2192", '+', '>'},       {U"\u2190", ',', '<'},
};

// What the terminal must show for a glyph of the model; 0 where any stand-in will do (a
// character of the terminal's own line-drawing set that the emulator does not know).
char32_t Expected(const TerminalStrings& strings, std::uint8_t glyph) {
  if (glyph == 0 || glyph == ' ') return U' ';
  if (strings.utf8) return Cp437ToUnicode(glyph);
  if (glyph >= 32 && glyph < 127) return glyph;
  const char32_t picture = Cp437ToUnicode(glyph);
  for (const Shape& shape : kShapes) {
    if (shape.pictures.find(picture) == std::u32string_view::npos) continue;
    char own = strings.acs[static_cast<unsigned char>(shape.acs)];
    if (own == 0) return static_cast<char32_t>(shape.ascii);
    return LineDrawing(own);
  }
  return U'?';
}

// An indexed colour's number; -1 for the default colour, -2 for a colour by value.
int Index(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  return colour.indexed.idx;
}

// Whether what the emulator shows differs from the cell of the model; the differences are
// added to why when it is given.
bool Mismatch(const TerminalStrings& strings, const VTermScreenCell& shown, const Cell& wanted,
              std::string* why) {
  bool wrong = false;
  auto note = [&](const std::string& what) {
    wrong = true;
    if (why) *why += what;
  };
  char32_t glyph = Expected(strings, wanted.glyph);
  char32_t got = shown.chars[0] == 0 ? U' ' : shown.chars[0];
  if (glyph != 0 && got != glyph)
    note(" glyph U+" + std::to_string(got) + " for " + std::to_string(wanted.glyph));
  bool blank = glyph == U' ';
  if (strings.colours == 0) {
    // The highlight reverse, the accent (12) bold, and no colour at all.
    bool reverse = wanted.back != 0 && wanted.back != 1;
    if (static_cast<bool>(shown.attrs.reverse) != reverse) note(" reverse");
    if (Index(shown.bg) != -1 || Index(shown.fg) != -1) note(" coloured");
    if (!blank && static_cast<bool>(shown.attrs.bold) != (wanted.fore == 12)) note(" bold");
    return wrong;
  }
  int fore = kAnsi[wanted.fore & 7], back = kAnsi[wanted.back & 7];
  bool bold = false;
  if (wanted.fore > 7) {
    if (strings.colours >= 16)
      fore += 8;
    else
      bold = true;
  }
  if (shown.attrs.reverse) note(" reverse");
  if (Index(shown.bg) != back) note(" back " + std::to_string(Index(shown.bg)));
  if (blank) return wrong;  // a blank shows its background only
  if (Index(shown.fg) != fore) note(" fore " + std::to_string(Index(shown.fg)));
  if (static_cast<bool>(shown.attrs.bold) != bold) note(" bold");
  if (!strings.blink.empty() && static_cast<bool>(shown.attrs.blink) != wanted.blink)
    note(" blink");
  return wrong;
}

bool CellDiffers(const TerminalStrings& strings, const Emulator& emulator, const ScreenModel& model,
                 int row, int column, int outside_back, std::string* why) {
  VTermScreenCell shown = emulator.At(row, column);
  if (row <= kRows && column <= kColumns)
    return Mismatch(strings, shown, model.At(row, column), why);
  if (strings.colours == 0) return false;
  if (Index(shown.bg) == (outside_back < 0 ? -1 : kAnsi[outside_back & 7])) return false;
  if (why) *why += " outside";
  return true;
}

}  // namespace

Emulator::Emulator(int rows, int columns, bool utf8) : vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, utf8);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() {
  vterm_free(vt_);
}

void Emulator::Write(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

VTermScreenCell Emulator::At(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

VTermPos Emulator::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

std::string Differences(const TerminalStrings& strings, const Emulator& emulator,
                        const ScreenModel& model, int lines, int columns, int outside_back) {
  int wrong = 0;
  std::string first;
  for (int row = 1; row <= lines; ++row) {
    for (int column = 1; column <= columns; ++column) {
      if (!CellDiffers(strings, emulator, model, row, column, outside_back, nullptr)) continue;
      if (wrong++ > 0) continue;
      first = "row " + std::to_string(row) + " column " + std::to_string(column) + ":";
      CellDiffers(strings, emulator, model, row, column, outside_back, &first);
    }
  }
  if (wrong == 0) return "";
  return std::to_string(wrong) + " cells differ, first " + first;
}

int OutsideBack(const TerminalStrings& strings, const ScreenModel& repainted) {
  return strings.back_colour_erase ? repainted.At(kRows, 1).back : -1;
}

}  // namespace dorvalis

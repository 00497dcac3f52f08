// The one file that reads terminfo.
#include "terminal/terminfo.h"

#include <term.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <string_view>

namespace dorvalis {

namespace {

std::string* padding_sink = nullptr;

int AppendPaddingByte(int c) {
  padding_sink->push_back(static_cast<char>(c));
  return c;
}

// The string as the terminal gets it: delays ($<5>) become padding or nothing, as tputs
// decides for this terminal.
std::string Padded(const char* text) {
  std::string out;
  if (!text) return out;
  if (!std::strstr(text, "$<")) return text;
  padding_sink = &out;
  tputs(text, 1, AppendPaddingByte);
  padding_sink = nullptr;
  return out;
}

std::string Capability(const char* name) {
  char* text = tigetstr(name);
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return {};
  return text;
}

// Whether the parameterised capability pops a parameter as a text (%s, %l), as terminfo's
// interpreter reads its directives; the program passes numbers only.
bool PopsText(std::string_view capability) {
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] != '%') continue;
    // The width, precision and flags of a formatted output: [:][-+# ] digits [.digits].
    bool minus_is_flag = false;
    while (++i < capability.size()) {
      char c = capability[i];
      if (c == ':')
        minus_is_flag = true;
      else if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '#' || c == ' ' ||
                 (c == '-' && minus_is_flag)))
        break;
    }
    if (i == capability.size()) break;
    switch (capability[i]) {
      case 's':
      case 'l':
        return true;
      case 'p':
      case 'P':
      case 'g':
        ++i;  // the parameter's number or the variable's name
        break;
      case '\'':
        i += 2;  // %'c'
        break;
      case '{':
        // Digits, then any one character as the end, as the interpreter reads a constant.
        while (i + 1 < capability.size() &&
               std::isdigit(static_cast<unsigned char>(capability[i + 1])))
          ++i;
        ++i;
        break;
      default:
        break;
    }
  }
  return false;
}

// A parameterised capability, or nothing when it wants a text where the program gives a
// number: the interpreter would read the number as an address.
std::string Template(const char* name) {
  std::string text = Capability(name);
  return PopsText(text) ? std::string() : text;
}

// The interpreter is handed all nine parameters that a capability may name, the ones not
// used as 0, so that it never reads one that was not passed; null for a capability that
// wants a text.
const char* Interpreted(const std::string& capability, int p1, int p2 = 0) {
  if (PopsText(capability)) return nullptr;
  return tiparm(capability.c_str(), p1, p2, 0, 0, 0, 0, 0, 0, 0);
}

std::string Ready(const char* name) {
  std::string text = Capability(name);
  return text.empty() ? text : Padded(text.c_str());
}

bool Flag(const char* name) {
  return tigetflag(name) > 0;
}

void AppendDecimal(std::string& out, int n) {
  if (n < 0) {
    out += '-';
    n = -n;
  }
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out += digits[--count];
}

// The capabilities that move the cursor and erase, in the form nearly every terminal has
// them: fixed text, %i, and parameters pushed and written as decimals (%p1%d). Formatted
// here, the moves of a key cost no trip through the interpreter. False for any other form.
bool FormatDecimalForm(std::string_view capability, int p1, int p2, std::string& out) {
  int parameters[2] = {p1, p2};
  bool pushed = false, incremented = false;
  int value = 0;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    char c = capability[i];
    if (c == '$' && i + 1 < capability.size() && capability[i + 1] == '<') return false;
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i == capability.size()) return false;
    switch (capability[i]) {
      case '%':
        out += '%';
        break;
      case 'i':
        // Once, however often it stands there, as the interpreter has it.
        if (!incremented) {
          ++parameters[0];
          ++parameters[1];
        }
        incremented = true;
        break;
      case 'p':
        if (++i == capability.size() || (capability[i] != '1' && capability[i] != '2'))
          return false;
        if (pushed) return false;  // one at a time: no arithmetic here
        pushed = true;
        value = parameters[capability[i] - '1'];
        break;
      case 'd':
        if (!pushed) return false;
        AppendDecimal(out, value);
        pushed = false;
        break;
      default:
        return false;
    }
  }
  return !pushed;
}

std::string FormatCapability(const std::string& capability, int p1, int p2) {
  std::string out;
  if (capability.empty() || FormatDecimalForm(capability, p1, p2, out)) return out;
  return Padded(Interpreted(capability, p1, p2));
}

// PC colour numbers 0-7 as ANSI colours (setaf); setf counts as the PC does.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ReadColours(TerminalStrings& s) {
  int colours = tigetnum("colors");
  std::string setaf = Template("setaf"), setab = Template("setab");
  bool ansi = !setaf.empty() && !setab.empty();
  std::string setf = Template("setf"), setb = Template("setb");
  if (colours < 8 || (!ansi && (setf.empty() || setb.empty()))) {
    s.colours = 0;
    return;
  }
  s.colours = colours;
  const std::string& fore = ansi ? setaf : setf;
  const std::string& back = ansi ? setab : setb;
  for (int pc = 0; pc < 16; ++pc) {
    int number = ansi ? kAnsiColour[pc & 7] : pc & 7;
    if (pc > 7 && colours >= 16) number += 8;
    s.fore[pc] = Padded(Interpreted(fore, number));
    if (pc < 8) s.back[pc] = Padded(Interpreted(back, number));
  }
}

void ReadLineDrawing(TerminalStrings& s) {
  std::string pairs = Capability("acsc");
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    auto vt100 = static_cast<unsigned char>(pairs[i]);
    if (vt100 < 128) s.acs[vt100] = pairs[i + 1];
  }
}

// The description's key capabilities and the keys of the PC keyboard they stand for.
void ReadKeys(std::vector<KeySequence>& keys) {
  struct Named {
    const char* name;
    KeyString key;
  };
  const Named named[] = {
      {"kcuu1", KeyUp},          {"kcud1", KeyDown},
      {"kcub1", KeyLeft},        {"kcuf1", KeyRight},
      {"khome", KeyHome},        {"ka1", KeyHome},
      {"kend", KeyEnd},          {"kc1", KeyEnd},
      {"kpp", kPageUpKey},       {"ka3", kPageUpKey},
      {"knp", kPageDownKey},     {"kc3", kPageDownKey},
      {"kich1", kInsertKey},     {"kdch1", kDeleteKey},
      {"kent", kEnterKey},       {"kcbt", ExtendedKey(scan::kBackTab)},
      {"kf1", FunctionKey(1)},   {"kf2", FunctionKey(2)},
      {"kf3", FunctionKey(3)},   {"kf4", FunctionKey(4)},
      {"kf5", FunctionKey(5)},   {"kf6", FunctionKey(6)},
      {"kf7", FunctionKey(7)},   {"kf8", FunctionKey(8)},
      {"kf9", FunctionKey(9)},   {"kf10", FunctionKey(10)},
      {"kf11", FunctionKey(11)}, {"kf12", FunctionKey(12)},
  };
  for (const Named& n : named) {
    std::string sequence = Capability(n.name);
    if (!sequence.empty()) keys.emplace_back(std::move(sequence), n.key);
  }
}

// A terminal that speaks ECMA-48 and the DEC private modes, as every terminal of today
// does: its cursor is addressed with CSI.
bool SpeaksAnsi(const std::string& move_to) {
  return move_to.rfind("\x1b[", 0) == 0;
}

// The description's own strings where it has them, else the standard ones that such a
// terminal ignores when it does not know them. Nothing for a terminal that does not speak
// CSI, which could show them as text.
void ReadModeResets(TerminalStrings& s) {
  const bool ansi = SpeaksAnsi(s.move_to);
  auto own_or = [ansi](const char* name, const char* standard) {
    std::string own = Ready(name);
    return !own.empty() ? own : ansi ? std::string(standard) : std::string();
  };
  std::string& r = s.mode_reset;
  // Mouse reports of every kind: X10, normal, highlight, button, any motion, and the
  // UTF-8, SGR, urxvt and pixel encodings.
  if (ansi)
    r += "\x1b[?9l\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l"
         "\x1b[?1015l\x1b[?1016l";
  r += own_or("BD", "\x1b[?2004l");  // bracketed paste
  r += own_or("fd", "\x1b[?1004l");  // focus reports
  r += own_or("smam", "\x1b[?7h");   // autowrap
  r += Ready("rmir");                // insert mode
  if (ansi) r += "\x1b(B\x0f";       // G0 ASCII, and G0 in use
  r += Ready("rmacs");
  r += own_or("rmkx", "\x1b[?1l\x1b>");  // keypad
  r += Ready("cnorm");
  // The cursor's shape: the description's reset, or DECSCUSR on xterm-like terminals.
  if (std::string shape = Ready("Se"); !shape.empty())
    r += shape;
  else if (Flag("XT"))
    r += "\x1b[0 q";
  r += Ready("sgr0");
  if (ansi) s.origin_reset = "\x1b[?6l";
  if (ansi) s.mouse_on = "\x1b[?1000h\x1b[?1006h";
  s.alternate_exit = !s.exit_ca.empty() ? s.exit_ca : ansi ? "\x1b[?1049l" : "";
}

}  // namespace

bool ReadTerminalDescription(const char* type, int fd, bool utf8, TerminalDescription& out,
                             std::string* cause) {
  int error = 0;
  if (setupterm(type, fd, &error) != 0) {
    *cause = std::string("unknown terminal type '") + type + "'";
    return false;
  }
  TerminalStrings& s = out.strings;
  s.home_and_clear = Ready("clear");
  s.reset_attributes = Ready("sgr0");
  s.bold = Ready("bold");
  s.blink = Ready("blink");
  s.reverse = Ready("rev");
  s.hide_cursor = Ready("civis");
  s.show_cursor = Ready("cnorm");
  s.enter_acs = Ready("smacs");
  s.exit_acs = Ready("rmacs");
  s.enable_acs = Ready("enacs");
  s.enter_ca = Ready("smcup");
  s.exit_ca = Ready("rmcup");
  s.keypad_on = Ready("smkx");
  s.keypad_off = Ready("rmkx");
  if (std::string cr = Ready("cr"); !cr.empty()) s.line_start = cr;
  s.line_down = Ready("cud1");
  s.right_one = Ready("cuf1");
  if (std::string ind = Ready("ind"); !ind.empty()) s.next_line = ind;
  s.cursor_save = Ready("sc");
  s.cursor_restore = Ready("rc");
  if (std::string bel = Ready("bel"); !bel.empty()) s.beep = bel;
  s.move_to = Template("cup");
  s.move_to_column = Template("hpa");
  s.move_right = Template("cuf");
  s.move_left = Template("cub");
  s.erase_cells = Template("ech");
  s.erase_line = Ready("el");
  s.set_region = Template("csr");
  s.back_colour_erase = Flag("bce");
  s.auto_margins = Flag("am");
  s.wraps_late = Flag("xenl");
  s.utf8 = utf8;
  s.format = FormatCapability;
  ReadColours(s);
  ReadLineDrawing(s);
  ReadModeResets(s);
  ReadKeys(out.keys);
  out.rows_given = std::max(0, tigetnum("lines"));
  out.columns_given = std::max(0, tigetnum("cols"));
  // Everything is copied out: the library's copy of the description (about 25 KiB) goes, and
  // the parameters are interpreted without it.
  del_curterm(cur_term);
  if (s.move_to.empty() || s.home_and_clear.empty()) {
    *cause = "the terminal cannot move its cursor or clear its screen";
    return false;
  }
  return true;
}

}  // namespace dorvalis

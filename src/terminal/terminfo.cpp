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

// The description's capabilities are read as the library holds them: the standard ones by
// term.h's names for them (an index each), the few extended ones by their names here. The
// library's lookup by name (tigetstr and its kin) would build a table of every name, 8 KiB
// of heap that it never gives back.
const TERMTYPE& Description() {
  return cur_term->type;
}

// A string as the description holds it: none when absent (null) or cancelled (-1).
std::string Capability(const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
  return text;
}

// The extended capabilities follow the standard ones, in the order of the description's
// extended names: the booleans', the numbers', then the strings'.
const char* ExtendedString(const char* name) {
  const TERMTYPE& t = Description();
  const int first_name = t.ext_Booleans + t.ext_Numbers;
  for (int i = 0; i < t.ext_Strings; ++i)
    if (std::strcmp(t.ext_Names[first_name + i], name) == 0)
      return t.Strings[t.num_Strings - t.ext_Strings + i];
  return nullptr;
}

bool ExtendedFlag(const char* name) {
  const TERMTYPE& t = Description();
  for (int i = 0; i < t.ext_Booleans; ++i)
    if (std::strcmp(t.ext_Names[i], name) == 0)
      return t.Booleans[t.num_Booleans - t.ext_Booleans + i] > 0;
  return false;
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
std::string Template(const char* capability) {
  std::string text = Capability(capability);
  return PopsText(text) ? std::string() : text;
}

// The interpreter is handed all nine parameters that a capability may name, the ones not
// used as 0, so that it never reads one that was not passed; null for a capability that
// wants a text.
const char* Interpreted(const std::string& capability, int p1, int p2 = 0) {
  if (PopsText(capability)) return nullptr;
  return tiparm(capability.c_str(), p1, p2, 0, 0, 0, 0, 0, 0, 0);
}

std::string Ready(const char* capability) {
  std::string text = Capability(capability);
  return text.empty() ? text : Padded(text.c_str());
}

bool Flag(NCURSES_SBOOL flag) {
  return flag > 0;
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
  // Numbers past 32767 read as 32767 here (a direct-colour terminal's 16777216): alike, as
  // only 8 and 16 tell colours apart.
  int colours = max_colors;
  std::string setaf = Template(set_a_foreground), setab = Template(set_a_background);
  bool ansi = !setaf.empty() && !setab.empty();
  std::string setf = Template(set_foreground), setb = Template(set_background);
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
  std::string pairs = Capability(acs_chars);
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    auto vt100 = static_cast<unsigned char>(pairs[i]);
    if (vt100 < 128) s.acs[vt100] = pairs[i + 1];
  }
}

// The description's key capabilities and the keys of the PC keyboard they stand for.
void ReadKeys(std::vector<KeySequence>& keys) {
  struct Named {
    const char* sequence;
    KeyString key;
  };
  const Named named[] = {
      {key_up, KeyUp},
      {key_down, KeyDown},
      {key_left, KeyLeft},
      {key_right, KeyRight},
      {key_home, KeyHome},
      {key_a1, KeyHome},
      {key_end, KeyEnd},
      {key_c1, KeyEnd},
      {key_ppage, kPageUpKey},
      {key_a3, kPageUpKey},
      {key_npage, kPageDownKey},
      {key_c3, kPageDownKey},
      {key_ic, kInsertKey},
      {key_dc, kDeleteKey},
      {key_enter, kEnterKey},
      {key_btab, ExtendedKey(scan::kBackTab)},
      {key_f1, FunctionKey(1)},
      {key_f2, FunctionKey(2)},
      {key_f3, FunctionKey(3)},
      {key_f4, FunctionKey(4)},
      {key_f5, FunctionKey(5)},
      {key_f6, FunctionKey(6)},
      {key_f7, FunctionKey(7)},
      {key_f8, FunctionKey(8)},
      {key_f9, FunctionKey(9)},
      {key_f10, FunctionKey(10)},
      {key_f11, FunctionKey(11)},
      {key_f12, FunctionKey(12)},
  };
  for (const Named& n : named) {
    std::string sequence = Capability(n.sequence);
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
  auto own_or = [ansi](const char* capability, const char* standard) {
    std::string own = Ready(capability);
    return !own.empty() ? own : ansi ? std::string(standard) : std::string();
  };
  std::string& r = s.mode_reset;
  // Mouse reports of every kind: X10, normal, highlight, button, any motion, and the
  // UTF-8, SGR, urxvt and pixel encodings.
  if (ansi)
    r += "\x1b[?9l\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l"
         "\x1b[?1015l\x1b[?1016l";
  r += own_or(ExtendedString("BD"), "\x1b[?2004l");  // bracketed paste
  r += own_or(ExtendedString("fd"), "\x1b[?1004l");  // focus reports
  r += own_or(enter_am_mode, "\x1b[?7h");            // autowrap
  r += Ready(exit_insert_mode);                      // insert mode
  if (ansi) r += "\x1b(B\x0f";                       // G0 ASCII, and G0 in use
  r += Ready(exit_alt_charset_mode);
  r += own_or(keypad_local, "\x1b[?1l\x1b>");  // keypad
  r += Ready(cursor_normal);
  // The cursor's shape: the description's reset, or DECSCUSR on xterm-like terminals.
  if (std::string shape = Ready(ExtendedString("Se")); !shape.empty())
    r += shape;
  else if (ExtendedFlag("XT"))
    r += "\x1b[0 q";
  r += Ready(exit_attribute_mode);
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
  s.home_and_clear = Ready(clear_screen);
  s.reset_attributes = Ready(exit_attribute_mode);
  s.bold = Ready(enter_bold_mode);
  s.blink = Ready(enter_blink_mode);
  s.reverse = Ready(enter_reverse_mode);
  s.hide_cursor = Ready(cursor_invisible);
  s.show_cursor = Ready(cursor_normal);
  s.enter_acs = Ready(enter_alt_charset_mode);
  s.exit_acs = Ready(exit_alt_charset_mode);
  s.enable_acs = Ready(ena_acs);
  s.enter_ca = Ready(enter_ca_mode);
  s.exit_ca = Ready(exit_ca_mode);
  s.keypad_on = Ready(keypad_xmit);
  s.keypad_off = Ready(keypad_local);
  if (std::string cr = Ready(carriage_return); !cr.empty()) s.line_start = cr;
  s.line_down = Ready(cursor_down);
  s.right_one = Ready(cursor_right);
  if (std::string ind = Ready(scroll_forward); !ind.empty()) s.next_line = ind;
  s.cursor_save = Ready(save_cursor);
  s.cursor_restore = Ready(restore_cursor);
  if (std::string bel = Ready(bell); !bel.empty()) s.beep = bel;
  s.move_to = Template(cursor_address);
  s.move_to_column = Template(column_address);
  s.move_right = Template(parm_right_cursor);
  s.move_left = Template(parm_left_cursor);
  s.erase_cells = Template(erase_chars);
  s.erase_line = Ready(clr_eol);
  s.set_region = Template(change_scroll_region);
  s.back_colour_erase = Flag(back_color_erase);
  s.auto_margins = Flag(auto_right_margin);
  s.wraps_late = Flag(eat_newline_glitch);
  s.utf8 = utf8;
  s.format = FormatCapability;
  ReadColours(s);
  ReadLineDrawing(s);
  ReadModeResets(s);
  ReadKeys(out.keys);
  out.rows_given = std::max(0, static_cast<int>(lines));
  out.columns_given = std::max(0, static_cast<int>(columns));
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

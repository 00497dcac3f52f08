// The renderer's bytes replayed through a terminal emulator (libvterm) for every terminal
// type we support, in a UTF-8 and in a C locale: after each update the emulator must show
// the model, cell for cell, in its colours.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/scripted_console.h"
#include "terminal/renderer.h"
#include "terminal/terminfo.h"
#include "terminal_types.h"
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

// What the terminal must show for a glyph of the model; 0 where any stand-in will do (a
// character of the terminal's own line-drawing set that the emulator does not know).
char32_t Expected(const TerminalStrings& strings, std::uint8_t glyph) {
  if (glyph == 0 || glyph == ' ') return U' ';
  if (strings.utf8) return Cp437ToUnicode(glyph);
  if (glyph >= 32 && glyph < 127) return glyph;
  struct Stand {
    std::uint8_t glyph;
    char acs, fallback;
  };
  const Stand stands[] = {{196, 'q', '-'}, {205, 'q', '-'},  {179, 'x', '|'}, {186, 'x', '|'},
                          {218, 'l', '+'}, {201, 'l', '+'},  {191, 'k', '+'}, {187, 'k', '+'},
                          {192, 'm', '+'}, {200, 'm', '+'},  {217, 'j', '+'}, {188, 'j', '+'},
                          {195, 't', '+'}, {180, 'u', '+'},  {194, 'w', '+'}, {193, 'v', '+'},
                          {197, 'n', '+'}, {176, 'a', ':'},  {177, 'a', ':'}, {178, 'a', ':'},
                          {219, '0', '#'}, {248, 'f', '\''}, {241, 'g', '#'}, {254, '~', 'o'},
                          {24, '-', '^'},  {25, '.', 'v'},   {26, '+', '>'},  {27, ',', '<'}};
  for (const Stand& s : stands) {
    if (s.glyph != glyph) continue;
    char own = strings.acs[static_cast<unsigned char>(s.acs)];
    if (own == 0) return static_cast<char32_t>(s.fallback);
    return LineDrawing(own);
  }
  return U'?';
}

class Emulator {
 public:
  Emulator(int rows, int columns, bool utf8) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  void Write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

int Index(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  return colour.indexed.idx;
}

// The differences between what the emulator shows and the cell of the model, or "".
std::string Mismatch(const TerminalStrings& strings, const VTermScreenCell& shown,
                     const Cell& wanted) {
  std::string why;
  char32_t glyph = Expected(strings, wanted.glyph);
  char32_t got = shown.chars[0] == 0 ? U' ' : shown.chars[0];
  if (glyph != 0 && got != glyph)
    why += " glyph U+" + std::to_string(got) + " for " + std::to_string(wanted.glyph);
  bool blank = glyph == U' ';
  if (strings.colours == 0) {
    bool reverse = wanted.back != 0 && wanted.back != 1;
    if (static_cast<bool>(shown.attrs.reverse) != reverse) why += " reverse";
    return why;
  }
  int fore = kAnsi[wanted.fore & 7], back = kAnsi[wanted.back & 7];
  bool bold = false;
  if (wanted.fore > 7) {
    if (strings.colours >= 16)
      fore += 8;
    else
      bold = true;
  }
  if (shown.attrs.reverse) why += " reverse";
  if (Index(shown.bg) != back) why += " back " + std::to_string(Index(shown.bg));
  if (blank) return why;  // a blank shows its background only
  if (Index(shown.fg) != fore) why += " fore " + std::to_string(Index(shown.fg));
  if (static_cast<bool>(shown.attrs.bold) != bold) why += " bold";
  if (!strings.blink.empty() && static_cast<bool>(shown.attrs.blink) != wanted.blink)
    why += " blink";
  return why;
}

::testing::AssertionResult ShowsTheModel(const TerminalStrings& strings, const Emulator& emulator,
                                         const ScreenModel& model, int lines, int columns) {
  int wrong = 0;
  std::string first;
  for (int row = 1; row <= lines; ++row) {
    for (int column = 1; column <= columns; ++column) {
      VTermScreenCell shown = emulator.At(row, column);
      std::string why;
      if (row <= kRows && column <= kColumns) {
        why = Mismatch(strings, shown, model.At(row, column));
      } else if (strings.colours > 0) {
        // Outside the model: the background of its bottom-left cell.
        if (Index(shown.bg) != kAnsi[model.At(kRows, 1).back]) why = " outside";
      }
      if (why.empty()) continue;
      if (wrong++ == 0)
        first = "row " + std::to_string(row) + " column " + std::to_string(column) + ":" + why;
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " cells differ, first " << first;
}

// Screens of the real program: the first frame, movement within and across pages and
// menus, the quit question, a search prompt with its cursor.
std::vector<ScreenModel> ProgramScreens() {
  ScriptedConsole console;
  std::string file;
  for (int menu = 1; menu <= 3; ++menu) {
    file += "-Menu " + std::to_string(menu) + "\r\n";
    for (int item = 1; item <= 20 * menu; ++item)
      file += "Item " + std::to_string(menu) + "." + std::to_string(item) + "\r\ntrue\r\n";
  }
  console.files["dorvalis.dat"] = file;
  std::vector<KeyString> keys = {KeyDown, KeyDown};
  for (int i = 0; i < 14; ++i) keys.push_back(KeyDown);
  keys.insert(keys.end(),
              {KeyRight, KeyEnd, KeyRight, kEscapeKey, "n", "s", "I", "t", kEnterKey, "x"});
  console.Type(keys);
  try {
    RunDorvalis(console);
  } catch (const ScriptExhausted&) {
  }
  return console.screens_at_key;
}

// Screens of random cells of every glyph and colour, and changes of a few cells between
// them, the last column and the bottom-right cell included.
std::vector<ScreenModel> RandomScreens(std::uint32_t seed) {
  std::vector<ScreenModel> screens;
  ScreenModel screen;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const std::uint8_t glyphs[] = {' ', 'a', 'Z', '~', 196, 179, 218, 191, 192, 217,
                                 24,  25,  26,  27,  0,   1,   130, 219, 255, 127};
  for (int round = 0; round < 12; ++round) {
    int changes = round == 0 ? 2000 : static_cast<int>(next() % 60);
    for (int i = 0; i < changes; ++i) {
      int row = static_cast<int>(next() % kRows) + 1;
      int column = round % 3 == 2 ? kColumns : static_cast<int>(next() % kColumns) + 1;
      int fore = static_cast<int>(next() % 16);
      int back = static_cast<int>(next() % 8);
      screen.SetColours(fore + (next() % 9 == 0 ? 16 : 0), back);
      // Writing the last column of row 25 must not scroll: the model does not either.
      screen.MoveCursor(row, column);
      char glyph = static_cast<char>(glyphs[next() % sizeof glyphs]);
      if (glyph == 7 || (glyph >= 9 && glyph <= 13) || (glyph >= 28 && glyph <= 31)) glyph = 'x';
      screen.PutText(std::string(1, glyph));
    }
    screens.push_back(screen);
  }
  return screens;
}

struct Setting {
  const char* type;
  bool utf8;
  int lines, columns;
};

// What ctest lists beside each case, instead of the struct's bytes.
void PrintTo(const Setting& setting, std::ostream* out) {
  *out << setting.type << (setting.utf8 ? " UTF-8 " : " C ") << setting.columns << "x"
       << setting.lines;
}

std::string SettingName(const ::testing::TestParamInfo<Setting>& info) {
  std::string name = info.param.type;
  for (char& c : name)
    if (c == '-') c = '_';
  name += info.param.utf8 ? "_utf8" : "_c";
  if (info.param.lines != kRows) name += "_large";
  return name;
}

class RendererOn : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    std::string cause;
    ASSERT_TRUE(ReadTerminalDescription(GetParam().type, -1, GetParam().utf8, description_, &cause))
        << cause;
  }
  TerminalDescription description_;
};

void Replay(const TerminalStrings& strings, const std::vector<ScreenModel>& screens, int lines,
            int columns, bool show_cursor) {
  Renderer renderer(strings);
  Emulator emulator(lines, columns, strings.utf8);
  std::string bytes = strings.enter_ca + strings.enable_acs;
  renderer.Repaint(screens.front(), lines, columns, bytes);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    renderer.Update(screens[i], show_cursor, bytes);
    emulator.Write(bytes);
    bytes.clear();
    ASSERT_TRUE(ShowsTheModel(strings, emulator, screens[i], lines, columns)) << "screen " << i;
    if (show_cursor) {
      VTermPos cursor = emulator.Cursor();
      EXPECT_EQ(cursor.row + 1, screens[i].CursorRow()) << "screen " << i;
      EXPECT_EQ(cursor.col + 1, screens[i].CursorColumn()) << "screen " << i;
    }
    // Nothing changed, nothing sent.
    renderer.Update(screens[i], show_cursor, bytes);
    EXPECT_EQ(bytes, "") << "screen " << i;
  }
}

TEST_P(RendererOn, TheProgramsScreensArriveCellForCell) {
  Replay(description_.strings, ProgramScreens(), GetParam().lines, GetParam().columns, false);
}

TEST_P(RendererOn, RandomCellsArriveCellForCellWithTheCursorWhereTheModelHasIt) {
  Replay(description_.strings, RandomScreens(7), GetParam().lines, GetParam().columns, true);
}

std::vector<Setting> Settings() {
  std::vector<Setting> settings;
  for (const char* type : kTerminalTypesTried) {
    settings.push_back({type, true, kRows, kColumns});
    settings.push_back({type, false, kRows, kColumns});
  }
  settings.push_back({"xterm-256color", true, 40, 120});
  settings.push_back({"screen-256color", true, 40, 120});
  settings.push_back({"linux", false, 30, 100});
  return settings;
}

INSTANTIATE_TEST_SUITE_P(Types, RendererOn, ::testing::ValuesIn(Settings()), SettingName);

// xterm-256color in a UTF-8 locale; Update gives the bytes of one update of screen.
class XtermRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cause;
    ASSERT_TRUE(ReadTerminalDescription("xterm-256color", -1, true, description_, &cause)) << cause;
    renderer_ = std::make_unique<Renderer>(description_.strings);
  }
  // The whole screen as it stands, painted; those bytes are not looked at.
  void Paint() {
    std::string bytes;
    renderer_->Repaint(screen, kRows, kColumns, bytes);
    renderer_->Update(screen, false, bytes);
  }
  std::string Update() {
    std::string bytes;
    renderer_->Update(screen, false, bytes);
    return bytes;
  }

  TerminalDescription description_;
  std::unique_ptr<Renderer> renderer_;
  ScreenModel screen;
};

// The smallest updates that matter to a key: one changed cell is one move and one glyph.
TEST_F(XtermRenderer, OneChangedCellCostsAMoveAndItsGlyph) {
  Paint();
  screen.MoveCursor(12, 40);
  screen.PutText("x");
  EXPECT_EQ(Update(), "\x1b[12;40Hx");
  // The next cell of the row, in another colour: no move, the colour and the glyph.
  screen.SetColours(14, 1);
  screen.PutText("y");
  EXPECT_EQ(Update(), "\x1b[93m\x1b[44my");
}

// A row with a few changes gets those cells only: when the clock's minute turns, its colons
// are not sent again, though writing one would be shorter than the move over it.
TEST_F(XtermRenderer, AFewChangedCellsAreSentWithoutTheGlyphsBetweenThem) {
  screen.MoveCursor(22, 43);
  screen.PutText("12:39:59");
  Paint();
  screen.MoveCursor(22, 43);
  screen.PutText("12:40:00");
  EXPECT_EQ(Update(), "\x1b[5D40\x1b[C00");  // from where the paint left the cursor
}

}  // namespace
}  // namespace dorvalis

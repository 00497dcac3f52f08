// The renderer's bytes replayed through a terminal emulator (libvterm) for every terminal
// type we support, in a UTF-8 and in a C locale: after each update the emulator must show
// the model, cell for cell, in its colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "emulated_terminal.h"
#include "menudata/menudata.h"
#include "support/scripted_console.h"
#include "support/test_names.h"
#include "terminal/renderer.h"
#include "terminal/terminfo.h"
#include "terminal_types.h"

namespace dorvalis {
namespace {

// Outside the model: the background that the repaint of the first screen gave it.
::testing::AssertionResult ShowsTheModel(const TerminalStrings& strings, const Emulator& emulator,
                                         const ScreenModel& model, int lines, int columns,
                                         int outside_back) {
  std::string differences = Differences(strings, emulator, model, lines, columns, outside_back);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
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
  console.files[MenuFileName] = file;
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
  // Every line-drawing and block glyph among them, as a terminal without Unicode draws each
  // in its own way.
  const std::uint8_t glyphs[] = {' ', 'a', 'Z', '~', 196, 205, 179, 186, 218, 201, 191, 187, 192,
                                 200, 217, 188, 195, 180, 194, 193, 197, 176, 177, 178, 219, 248,
                                 241, 254, 24,  25,  26,  27,  0,   1,   130, 255, 127};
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
  bool no_colour = false;  // as with NO_COLOR
};

// What ctest lists beside each case, instead of the struct's bytes.
void PrintTo(const Setting& setting, std::ostream* out) {
  *out << setting.type << (setting.utf8 ? " UTF-8 " : " C ") << setting.columns << "x"
       << setting.lines << (setting.no_colour ? " NO_COLOR" : "");
}

std::string SettingName(const ::testing::TestParamInfo<Setting>& info) {
  std::string name = dorvalis::testing::TestNameOf(info.param.type);
  name += info.param.utf8 ? "_utf8" : "_c";
  if (info.param.lines < kRows)
    name += "_" + std::to_string(info.param.lines) + "_lines";
  else if (info.param.lines != kRows)
    name += "_large";
  if (info.param.no_colour) name += "_no_colour";
  return name;
}

class RendererOn : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    std::string cause;
    ASSERT_TRUE(ReadTerminalDescription(GetParam().type, -1, GetParam().utf8, description_, &cause))
        << cause;
    if (GetParam().no_colour) WithoutColours(description_.strings);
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
    ASSERT_TRUE(ShowsTheModel(strings, emulator, screens[i], lines, columns,
                              OutsideBack(strings, screens.front())))
        << "screen " << i;
    // On a terminal of 24 lines row 25 is not shown, nor a cursor there.
    if (show_cursor && screens[i].CursorRow() <= lines) {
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
  settings.push_back({"xterm-256color", true, kRows, kColumns, true});
  settings.push_back({"linux", false, kRows, kColumns, true});
  // Most emulators open at 80 x 24: rows 1 to 24 of the model.
  for (const char* type : {"xterm-256color", "tmux-256color", "linux", "vt100"})
    settings.push_back({type, true, kLeastLines, kColumns});
  return settings;
}

INSTANTIATE_TEST_SUITE_P(Types, RendererOn, ::testing::ValuesIn(Settings()), SettingName);

// What a terminal of a size gets: the first frame, a Down, and a full redraw (a resize or
// Ctrl+L) of a later screen, replayed through an emulator of that size, or of 1000 x 300
// at most: outside the model the bytes touch nothing.
struct SizeBytes {
  std::size_t first_frame = 0, down = 0, redraw = 0;
};

SizeBytes BytesAtSize(const TerminalStrings& strings, const std::vector<ScreenModel>& screens,
                      int lines, int columns) {
  Renderer renderer(strings);
  Emulator emulator(std::min(lines, 300), std::min(columns, 1000), strings.utf8);
  const int outside = OutsideBack(strings, screens[0]);
  auto shown = [&](const std::string& bytes, const ScreenModel& screen, int outside_back) {
    emulator.Write(bytes);
    EXPECT_TRUE(ShowsTheModel(strings, emulator, screen, std::min(lines, 300),
                              std::min(columns, 1000), outside_back));
  };
  SizeBytes sizes;
  std::string bytes;
  renderer.Repaint(screens[0], lines, columns, bytes);
  renderer.Update(screens[0], false, bytes);
  sizes.first_frame = bytes.size();
  shown(bytes, screens[0], outside);
  bytes.clear();
  renderer.Update(screens[1], false, bytes);
  sizes.down = bytes.size();
  shown(bytes, screens[1], outside);
  bytes.clear();
  const ScreenModel& later = screens[screens.size() / 2];
  renderer.Repaint(later, lines, columns, bytes);
  renderer.Update(later, false, bytes);
  sizes.redraw = bytes.size();
  shown(bytes, later, OutsideBack(strings, later));
  return sizes;
}

// Any size costs what 80 x 25 costs, with and without background colour erase: without
// it the area outside the model stays in the terminal's own colours.
TEST(RendererSize, ALargeTerminalCostsNoMoreThan80x25) {
  const std::vector<ScreenModel> screens = ProgramScreens();
  for (const char* type : {"tmux-256color", "screen", "xterm-256color"}) {
    TerminalDescription description;
    std::string cause;
    ASSERT_TRUE(ReadTerminalDescription(type, -1, true, description, &cause)) << cause;
    SCOPED_TRACE(type);
    const SizeBytes small = BytesAtSize(description.strings, screens, kRows, kColumns);
    for (auto [lines, columns] : {std::pair{300, 1000}, std::pair{65535, 65535}}) {
      SCOPED_TRACE(::testing::Message() << columns << " x " << lines);
      const SizeBytes large = BytesAtSize(description.strings, screens, lines, columns);
      EXPECT_LE(large.first_frame, 2 * small.first_frame);
      EXPECT_LE(large.redraw, 2 * small.redraw);
      EXPECT_EQ(large.down, small.down);
    }
  }
}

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

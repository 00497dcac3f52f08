// The screen-reader mode: the cursor on the selected item's title wherever the selection
// goes; a key changes the text of no row but the selected one's (a reader speaks every row
// whose text changed, and the cursor's row only when none did); the status line is written
// with the whole frame alone, its figures apart.
#include <gtest/gtest.h>

#include <set>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

struct Place {
  int row, column;
  bool operator==(const Place&) const = default;
};

Place CursorOf(const ScreenModel& screen) {
  return {screen.CursorRow(), screen.CursorColumn()};
}

// Two menus whose items differ in every title: "Tool 1" to "Tool 20", "Game 1" and "Game 2".
std::string ToolsAndGames() {
  std::vector<std::string> lines = {"-Tools"};
  for (int i = 1; i <= 20; ++i) lines.insert(lines.end(), {"Tool " + std::to_string(i), "t"});
  lines.insert(lines.end(), {"-Games", "Game 1", "g", "Game 2", "g"});
  return MenuFile(lines);
}

// The rows whose text differs, split into those that show text afterwards (what a reader
// says) and those left blank (which it passes over).
struct RowChanges {
  std::set<int> said, blanked;
  bool operator==(const RowChanges&) const = default;
};

RowChanges ChangesBetween(const ScreenModel& before, const ScreenModel& after) {
  RowChanges changes;
  for (int row = 1; row <= kRows; ++row) {
    if (before.RowText(row) == after.RowText(row)) continue;
    (Row(after, row).empty() ? changes.blanked : changes.said).insert(row);
  }
  return changes;
}

std::set<int> Rows(int first, int last, std::set<int> except = {}) {
  std::set<int> rows;
  for (int row = first; row <= last; ++row)
    if (!except.contains(row)) rows.insert(row);
  return rows;
}

TEST(ScreenReader, AKeyChangesTheTextOfNoRowButTheSelectedOnes) {
  struct Case {
    const char* name;
    std::vector<KeyString> before, keys;
    RowChanges changes;
    Place cursor;
  };
  const std::vector<Case> cases = {
      {"Down", {}, {KeyDown}, {}, {8, 5}},
      {"Up", {KeyDown, KeyDown}, {KeyUp}, {}, {8, 5}},
      {"Home on the page", {KeyDown, KeyDown}, {KeyHome}, {}, {7, 5}},
      {"End on the page", {KeyRight}, {KeyEnd}, {{8}, {}}, {8, 5}},
      // A new page shows its selected item alone, every other row from when it is reached.
      {"Down past the 15th row",
       std::vector<KeyString>(14, KeyDown),
       {KeyDown},
       {{7}, Rows(8, 21)},
       {7, 5}},
      {"End on a long menu", {}, {KeyEnd}, {{11}, Rows(7, 21, {11})}, {11, 5}},
      {"Up to a row not shown yet", {KeyEnd}, {KeyUp}, {{10}, {}}, {10, 5}},
      {"Down to a row shown already", {KeyEnd, KeyUp}, {KeyDown}, {}, {11, 5}},
      {"Up to the page before",
       {KeyEnd, KeyUp, KeyUp, KeyUp, KeyUp},
       {KeyUp},
       {{21}, Rows(7, 11)},
       {21, 5}},
      {"Home from the second page", {KeyEnd}, {KeyHome}, {{7}, {11}}, {7, 5}},
      // A menu change: the menu's title on the list's header, then the selected item.
      {"Right", {KeyDown}, {KeyRight}, {{6, 7}, Rows(8, 21)}, {7, 5}},
      {"Left", {KeyRight}, {KeyLeft}, {{6, 7}, {}}, {7, 5}},
      {"a search to another menu",
       {},
       {"s", "G", "a", "m", "e", " ", "2", Enter},
       {{6, 8}, Rows(7, 21, {8})},
       {8, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(ToolsAndGames());
    session.program.settings.screen_reader = true;
    session.console.times = {"10:30:00", "10:30:01", "10:30:02", "10:30:03", "10:30:04"};
    session.Start();
    session.Press(c.before);
    const ScreenModel before = session.Screen();
    session.console.free_memory = 99 * 1024 * 1024;  // and the time has moved on, too
    session.Press(c.keys);
    EXPECT_EQ(ChangesBetween(before, session.Screen()), c.changes);
    EXPECT_EQ(CursorOf(session.Screen()), c.cursor);
    EXPECT_EQ(session.Paint(c.cursor.row), kHighlightRow);
  }
}

TEST(ScreenReader, TheSelectedRowIsMarkedByColourAndTheCursorAlone) {
  Session session(ToolsAndGames());
  session.program.settings.screen_reader = true;
  session.Start();
  session.Press({KeyDown});
  EXPECT_EQ(session.Row(7), " 1  Tool 1");
  EXPECT_EQ(session.Row(8), " 2  Tool 2");
  EXPECT_EQ(session.Paint(8), kHighlightRow);
  EXPECT_EQ(CursorOf(session.Screen()), (Place{8, 5}));
}

TEST(ScreenReader, TheCursorStandsOnTheSelectedTitleAfterEveryMovement) {
  std::string file = MenuLines("Tools", 20) + MenuLines("Games", 2);
  Session session(file);
  session.program.settings.screen_reader = true;
  session.Start();
  // Each key is read with the screen as the one before left it; "" is a clock tick.
  session.Press({"", KeyDown, KeyEnd, "", KeyUp, KeyHome, KeyRight, KeyLeft, "x"});
  const std::vector<ScreenModel>& seen = session.console.screens_at_key;
  const Place expected[] = {{7, 5},  {7, 5}, {8, 5}, {11, 5}, {11, 5},
                            {10, 5}, {7, 5}, {7, 5}, {7, 5}};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t k = 0; k < seen.size(); ++k)
    EXPECT_EQ(CursorOf(seen[k]), expected[k]) << "before key " << k;
}

TEST(ScreenReader, TheCursorOnThePromptsAnswerAndTheQuestionsAnswer) {
  Session session(MenuLines("Tools", 3));
  session.program.settings.screen_reader = true;
  session.Start();
  session.Press({"s", "I", "t"});
  // The search prompt: the cursor where the next letter goes.
  const ScreenModel& typing = session.console.screens_at_key.back();
  EXPECT_EQ(typing.CursorRow(), 23);
  EXPECT_EQ(typing.CursorColumn(), static_cast<int>(Row(typing, 23).size()) + 1) << Row(typing, 23);
  session.Press({kEnterKey, kEscapeKey, "n"});
  const ScreenModel& asked = session.console.screens_at_key.back();
  EXPECT_EQ(Row(asked, 23), kQuitRow);
  EXPECT_EQ(CursorOf(asked), (Place{23, 56}));  // right after "(Y/N)"
}

std::string ReaderStatusRow(const std::string& time, const std::string& memory) {
  return Repeat("─", 10) + "12-22-2026 " + Repeat("─", 13) + " " + time + " " + Repeat("─", 14) +
         memory + "K free";
}

// Nothing is written while the menu waits; a key rewrites no figure; the whole frame (Ctrl+L,
// after an item) reads them anew. The figures keep their columns, with blanks between them and
// no rule shorter than ten glyphs, which a reader would spell out.
TEST(ScreenReader, TheStatusLineIsWrittenWithTheWholeFrameAlone) {
  Session session(ToolsAndGames());
  session.program.settings.screen_reader = true;
  session.console.times.clear();  // a second more at each poll
  for (int second = 0; second < 60; ++second)
    session.console.times.push_back("10:30:" + std::string(second < 10 ? "0" : "") +
                                    std::to_string(second));
  session.Start();
  EXPECT_EQ(session.Row(22), ReaderStatusRow("10:30:00", " 412 "));
  EXPECT_EQ(session.Screen().At(22, 11).glyph, '1');  // the date in columns 11-20
  EXPECT_EQ(session.Screen().At(22, 36).glyph, '1');  // the time in 36-43
  EXPECT_EQ(session.Screen().At(22, 60).glyph, '4');  // the figure from 59
  EXPECT_EQ(session.Screen().At(22, 70).glyph, ' ');  // blanks after "K free", to 78
  EXPECT_EQ(session.Paint(22), std::string(78, 'a') + "nn");

  session.Press({"", ""});
  const std::vector<ScreenModel>& seen = session.console.screens_at_key;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Version(), seen[0].Version());  // idle: not a cell written

  session.console.free_memory = 9 * 1024 * 1024;
  session.Press({KeyEnd, KeyRight});
  EXPECT_EQ(session.Row(22), ReaderStatusRow("10:30:00", " 412 "));
  EXPECT_EQ(session.Row(8), "");  // Game 2, not reached yet

  session.Press({kRepaintKey});
  EXPECT_EQ(session.Row(22), ReaderStatusRow("10:30:07", " 9216 "));
  EXPECT_EQ(session.Row(8), " 2  Game 2");  // the whole page
  EXPECT_EQ(session.Row(23), kHelpRow);

  session.Press({KeyDown, Enter});
  EXPECT_EQ(session.Row(22), ReaderStatusRow("10:30:10", " 9216 "));  // after an item
}

// Without the mode the list shows every row of a new page, no row is marked by a character
// and every key's frame reads the figures.
TEST(ScreenReader, WithoutItTheScreenIsThePartsOne) {
  Session session(ToolsAndGames());
  session.console.times = {"10:30:00", "10:30:01", "10:30:02"};
  session.Start();
  session.Press({KeyDown, KeyEnd});
  EXPECT_EQ(session.Row(7), " 16 Tool 16");
  EXPECT_EQ(session.Row(11), " 20 Tool 20");
  EXPECT_EQ(session.Paint(11), kHighlightRow);
  EXPECT_EQ(session.Row(22), Repeat("─", 10) + "12-22-2026" + Repeat("─", 15) + "10:30:02" +
                                 Repeat("─", 15) + " 412 K free" + Repeat("─", 9));
}

}  // namespace
}  // namespace dorvalis

// The frame: title line, menu-title grid, rule, status line with the clock, help line.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "menudata/menudata.h"

namespace dorvalis {
namespace {

using namespace testing;

std::string Rules(int n) {
  return Repeat("─", n);
}

const std::string kTitleRow = Rules(33) + " DORVALIS   v1.2 " + Rules(29);
const std::string kRuleRow = Rules(79);

std::string StatusRow(const std::string& time, const std::string& memory, int rules_after) {
  return Rules(10) + "12-22-2026" + Rules(15) + time + Rules(15) + memory + "K free" +
         Rules(rules_after);
}

std::string Menus(const std::vector<std::string>& titles) {
  std::string file;
  for (const std::string& title : titles) file += MenuFile({"-" + title, "A", "a"});
  return file;
}

TEST(Frame, FixedRowsAndTheirColours) {
  Session session(Menus({"One", "Two"}));
  session.Start();
  EXPECT_EQ(session.Row(1), kTitleRow);
  EXPECT_EQ(session.Row(5), kRuleRow);
  EXPECT_EQ(session.Row(22), StatusRow("10:30:00", " 412 ", 9));
  EXPECT_EQ(session.Row(23), kHelpRow);
  EXPECT_EQ(session.Row(24), "");
  EXPECT_EQ(session.Row(25), "");

  EXPECT_EQ(session.Paint(1), std::string(79, 'a') + "n");
  EXPECT_EQ(session.Paint(5), std::string(79, 'a') + "n");
  EXPECT_EQ(session.Paint(22), std::string(78, 'a') + "nn");
  EXPECT_EQ(session.Paint(23), std::string(80, 'n'));
  EXPECT_EQ(session.Paint(25), std::string(80, 'n'));
}

// DORVALIS_COLORS: the three colours that start-up sets, in every place they are used; a
// highlight's background still keeps only its low three bits.
TEST(Frame, ColoursChosenForTheTerminalsPalette) {
  Session session(Menus({"One", "Two"}));
  session.program.settings.colours = Colours{15, 0, 11};
  session.Start();
  auto colours = [&](int row, int column) {
    const Cell& cell = session.Screen().At(row, column);
    return std::pair<int, int>{cell.fore, cell.back};
  };
  using Pair = std::pair<int, int>;
  EXPECT_EQ(colours(1, 1), (Pair{11, 0}));    // title line: accent
  EXPECT_EQ(colours(2, 1), (Pair{0, 7}));     // the current menu: highlight
  EXPECT_EQ(colours(2, 21), (Pair{15, 0}));   // another menu: normal
  EXPECT_EQ(colours(7, 78), (Pair{0, 7}));    // the current item's bar
  EXPECT_EQ(colours(22, 36), (Pair{11, 0}));  // the clock
  EXPECT_EQ(colours(23, 5), (Pair{15, 0}));   // the help line
  EXPECT_EQ(colours(25, 80), (Pair{15, 0}));  // the cleared screen
}

TEST(Frame, DrawFrameLeavesTheCursorBehindTheHelpLineInTheNormalColours) {
  Session session(Menus({"One"}));
  LoadMenuData(session.program);
  DrawFrame(session.program);
  EXPECT_EQ(session.Screen().CursorRow(), 23);
  EXPECT_EQ(session.Screen().CursorColumn(), 72);
  session.console.PutText("x");
  EXPECT_EQ(session.Paint(23)[71], 'n');
  // Also when the frame stands as it was drawn and nothing is written.
  DrawFrame(session.program);
  session.console.MoveCursor(10, 10);
  DrawFrame(session.program);
  EXPECT_EQ(session.Screen().CursorRow(), 23);
  EXPECT_EQ(session.Screen().CursorColumn(), 72);
}

TEST(Frame, TheFreeMemoryFigureMovesTheRestButTheRuleEndsAtColumn78) {
  struct Case {
    std::uint64_t bytes;
    std::string shown;
    int rules_after;
  } cases[] = {
      {.bytes = 412 * 1024 + 1023, .shown = " 412 ", .rules_after = 9},  // rounded down
      {.bytes = 5 * 1024, .shown = " 5 ", .rules_after = 11},
      {.bytes = 1234567ull * 1024, .shown = " 1234567 ", .rules_after = 5},
      {.bytes = 0, .shown = " 0 ", .rules_after = 11},
  };
  for (const Case& c : cases) {
    Session session(Menus({"One"}));
    session.console.free_memory = c.bytes;
    session.Start();
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(session.Row(22), StatusRow("10:30:00", c.shown, c.rules_after));
    EXPECT_EQ(session.Paint(22).substr(77), "ann");
  }
}

TEST(Frame, AFreeMemoryFigureTooWideForTheStatusLineEndsWithTheReportInForce) {
  // 13 digits end "K free" in column 79, so the rule up to column 78 would have a length of
  // -1 (one digit more and "K free" moves to the next row).
  ScriptedConsole console;
  console.files[MenuFileName] = Menus({"One"});
  console.free_memory = 1'000'000'000'000ull * 1024;
  EXPECT_EQ(RunWholeProgram(console, {}), 1);
  EXPECT_EQ(Row(console.Screen(), 20), "Error in DORVALIS.DAT.");
}

TEST(Frame, GridOfTwelveMenusWithTheCurrentOneHighlighted) {
  Session session(Menus({"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine",
                         "Ten", "Eleven", "Twelve"}));
  session.Start();
  auto cells = [](const std::string& a, const std::string& b, const std::string& c,
                  const std::string& d) {
    return a + std::string(20 - a.size(), ' ') + b + std::string(20 - b.size(), ' ') + c +
           std::string(19 - c.size(), ' ') + d;
  };
  EXPECT_EQ(session.Row(2), cells("One", "Two", "Three", "Four"));
  EXPECT_EQ(session.Row(3), cells("Five", "Six", "Seven", "Eight"));
  EXPECT_EQ(session.Row(4), cells("Nine", "Ten", "Eleven", "Twelve"));
  EXPECT_EQ(session.Paint(2), "hhh" + std::string(77, 'n'));  // the title's own characters

  session.Press({KeyLeft});  // to menu 12: the old highlight goes, the new one comes
  EXPECT_EQ(session.Paint(2), std::string(80, 'n'));
  EXPECT_EQ(session.Paint(4), std::string(59, 'n') + "hhhhhh" + std::string(15, 'n'));
}

TEST(Frame, LongTitlesRunOnAndAreCoveredOrMoveToTheNextRow) {
  const std::string t25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  const std::string t22 = "Twelve is far too long";
  Session session(Menus({t25, "Two", "Three", "Fourth has 22 letters!", "Five", "6", "7", "8", "9",
                         "10", "11", t22}));
  session.Start();
  // Menu 1 runs into the second cell, which "Two" covers only as far as it reaches; the
  // fourth title does not fit before column 80 and lies under menu 5 on row 3.
  EXPECT_EQ(session.Row(2), "ABCDEFGHIJKLMNOPQRSTTwoXY" + std::string(15, ' ') + "Three");
  EXPECT_EQ(session.Row(3).substr(0, 22), "Fiveth has 22 letter6!");
  // Menu 12 from row 4 lands on the rule line, which was drawn before the grid.
  EXPECT_EQ(session.Row(5), t22 + Rules(57));
  EXPECT_EQ(session.Paint(2).substr(0, 26), std::string(20, 'h') + "nnnhhn");
}

TEST(Frame, WithoutMenusTheGridIsEmptyAndTheRestIsDrawn) {
  Session session(MenuFile({"Early", "e"}));
  session.Start();
  for (int row = 2; row <= 4; ++row) EXPECT_EQ(session.Row(row), "") << row;
  EXPECT_EQ(session.Row(1), kTitleRow);
  EXPECT_EQ(session.Row(5), kRuleRow);
  EXPECT_EQ(session.Row(22), StatusRow("10:30:00", " 412 ", 9));
  EXPECT_EQ(session.Row(23), kHelpRow);
}

TEST(Frame, AnEmptyCurrentTitleShowsNoHighlight) {
  Session session(Menus({"", "Two"}));
  session.Start();
  EXPECT_EQ(session.Row(2), std::string(20, ' ') + "Two");
  EXPECT_EQ(session.Paint(2), std::string(80, 'n'));
}

TEST(Frame, TheClockIsRefreshedAfterEveryPoll) {
  Session session(Menus({"One"}));
  session.console.times = {"10:30:00", "10:30:01", "10:30:02", "23:59:59"};
  session.Start();
  session.Press({"", "", "x"});
  const std::vector<ScreenModel>& seen = session.console.screens_at_key;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(Row(seen[0], 22), StatusRow("10:30:00", " 412 ", 9));
  EXPECT_EQ(Row(seen[1], 22), StatusRow("10:30:01", " 412 ", 9));
  EXPECT_EQ(Row(seen[2], 22), StatusRow("10:30:02", " 412 ", 9));
  // The poll that brought x refreshed the clock, and so did the frame redrawn after it.
  EXPECT_EQ(session.Row(22), StatusRow("23:59:59", " 412 ", 9));
  EXPECT_EQ(Paint(seen[1], 22), std::string(78, 'a') + "nn");
}

// A list that starts a row lower (a menu title of 59 or 60 characters) or that a code 12
// clears the screen for covers the status line: the time is written back with the redraw,
// before the wait for the next key.
TEST(Frame, TheTimeIsBackAfterARedrawThatCoversTheStatusLine) {
  for (const std::string& title :
       {std::string(59, 'M'), std::string(60, 'M'), std::string("Form\ffeed")}) {
    SCOPED_TRACE(title);
    Session session(MenuFile({"-" + title, "A", "a", "B", "b"}));
    session.console.times = {"10:30:00", "10:30:01", "10:30:02"};
    session.Start();
    session.Press({KeyDown, KeyUp, "x"});
    const std::vector<ScreenModel>& seen = session.console.screens_at_key;
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t key = 0; key < seen.size(); ++key) {
      EXPECT_EQ(seen[key].RowText(22).substr(35, 8), session.console.times[key]) << key;
      EXPECT_EQ(Paint(seen[key], 22).substr(35, 8), "aaaaaaaa") << key;
    }
  }
}

// The quiet status line (its own setting, and the screen-reader mode's): while the menu waits
// nothing is written, not even the clock, and the cursor stays; the status line shows the
// time of the last frame, and with the setting alone the next key's frame the time then (the
// screen-reader mode's keys rewrite no figure: screen_reader_test).
TEST(Frame, AQuietStatusLineChangesOnlyWithTheFrame) {
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "screen reader" : "quiet status");
    Session session(Menus({"One"}));
    session.program.settings.quiet_status = !reader;
    session.program.settings.screen_reader = reader;
    session.console.times = {"10:30:00", "10:30:01", "10:30:02", "10:30:03"};
    session.Start();
    session.Press({"", "", "x", ""});
    const std::vector<ScreenModel>& seen = session.console.screens_at_key;
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t key : {1u, 2u}) {
      EXPECT_EQ(seen[key].Version(), seen[0].Version()) << key;
      EXPECT_EQ(seen[key].CursorRow(), seen[0].CursorRow()) << key;
      EXPECT_EQ(seen[key].CursorColumn(), seen[0].CursorColumn()) << key;
    }
    EXPECT_EQ(seen[3].RowText(22).substr(35, 8), reader ? "10:30:00" : "10:30:03");
    if (reader) {
      EXPECT_EQ(seen[3].CursorRow(), 7);
    } else {
      EXPECT_EQ(Row(seen[2], 22), StatusRow("10:30:00", " 412 ", 9));
    }
  }
}

// The frame written again only where it would change: whatever changed since the last
// key, the frame after the next key shows the same as one drawn afresh.
TEST(Frame, AfterAKeyTheFrameShowsWhatChangedSinceTheLastOne) {
  struct Case {
    const char* name;
    std::function<void(Session&)> change;
    int row;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the free memory", [](Session& s) { s.console.free_memory = 9 * 1024 * 1024; }, 22,
       StatusRow("10:30:00", " 9216 ", 8)},
      {"the date", [](Session& s) { s.console.date = "12-23-2026"; }, 22,
       Rules(10) + "12-23-2026" + Rules(15) + "10:30:00" + Rules(15) + " 412 K free" + Rules(9)},
      {"a frame row written over",
       [](Session& s) {
         s.console.MoveCursor(1, 1);
         s.console.PutText("overwritten");
       },
       1, kTitleRow},
      {"the help line cleared",
       [](Session& s) {
         s.console.MoveCursor(23, 1);
         s.console.PutText(std::string(78, ' '));
       },
       23, kHelpRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(Menus({"One", "Two"}));
    session.Start();
    session.Press({"x"});
    c.change(session);
    session.Press({"x"});
    EXPECT_EQ(session.Row(c.row), c.expected);
  }
}

// A menu title's control codes act at every frame, as writing it does: a bell rings at each.
TEST(Frame, ATitlesBellRingsAtEveryFrame) {
  Session session(Menus({"One", "Bell\a"}));
  session.Start();
  EXPECT_EQ(session.console.Screen().TakeBeeps(), 1);
  session.Press({"x", "x"});
  EXPECT_EQ(session.console.Screen().TakeBeeps(), 2);
}

}  // namespace
}  // namespace dorvalis

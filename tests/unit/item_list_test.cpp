// The item list window: the header on row 6 and the 15 item rows below it.
#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

const std::string kNormalRow = std::string(80, 'n');

TEST(ItemList, RowsOfTheFirstPage) {
  Session session(MenuLines("Main", 12));
  session.Start();
  EXPECT_EQ(session.Row(6), "Main:");
  EXPECT_EQ(session.Row(7), " 1  Item 1");
  EXPECT_EQ(session.Row(15), " 9  Item 9");
  EXPECT_EQ(session.Row(16), " 10 Item 10");
  EXPECT_EQ(session.Row(18), " 12 Item 12");
  for (int row = 19; row <= 21; ++row) EXPECT_EQ(session.Row(row), "") << row;

  EXPECT_EQ(session.Paint(6), kNormalRow);
  EXPECT_EQ(session.Paint(7), kHighlightRow);  // blanks included, up to column 78
  EXPECT_EQ(session.Paint(8), kNormalRow);
  EXPECT_EQ(session.Paint(21), kNormalRow);

  session.Press({KeyDown});
  EXPECT_EQ(session.Paint(7), kNormalRow);
  EXPECT_EQ(session.Paint(8), kHighlightRow);
}

// A row that something else wrote over is drawn again, even when its item is the same; the
// cursor and colours end as if every row had been written.
TEST(ItemList, ARowWrittenOverIsDrawnAgain) {
  Session session(MenuLines("Main", 12));
  session.Start();
  ScreenModel untouched = session.Screen();
  session.console.SetColours(4, 2);
  session.console.MoveCursor(9, 3);
  session.console.PutText("over");
  session.console.MoveCursor(12, 1);
  session.console.PutText("x");
  session.console.SetColours(session.program.ForeColour, session.program.BackColour);
  DrawItemList(session.program);
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(session.Row(row), Row(untouched, row)) << row;
    EXPECT_EQ(session.Paint(row), Paint(untouched, row)) << row;
  }
  // Where a full drawing leaves it: after the 78 blanks of the empty row 21.
  EXPECT_EQ(session.Screen().CursorRow(), 21);
  EXPECT_EQ(session.Screen().CursorColumn(), 79);
}

TEST(ItemList, LaterPagesShowTheirOwnItemsAndNothingOfTheLastPage) {
  Session session(MenuLines("Main", 60) + MenuLines("Short", 20));
  session.Start();
  session.Press({KeyEnd});
  EXPECT_EQ(session.Row(7), " 46 Item 46");
  EXPECT_EQ(session.Row(21), " 60 Item 60");
  EXPECT_EQ(session.Paint(21), kHighlightRow);

  session.Press({KeyRight, KeyEnd});  // page 16-30 of a menu of 20 items
  EXPECT_EQ(session.Row(7), " 16 Item 16");
  EXPECT_EQ(session.Row(11), " 20 Item 20");
  EXPECT_EQ(session.Paint(11), kHighlightRow);
  for (int row = 12; row <= 21; ++row) {
    EXPECT_EQ(session.Row(row), "") << row;
    EXPECT_EQ(session.Paint(row), kNormalRow) << row;
  }
}

TEST(ItemList, ATitleOf74CharactersFillsTheRowToColumn78) {
  std::string title = std::string(73, 'T') + "!";
  Session session(MenuFile({"-Main", "first", "a", title, "b"}));
  session.Start();
  EXPECT_EQ(session.Row(8), " 2  " + title);
  session.Press({KeyDown});
  EXPECT_EQ(session.Row(8), " 2  " + title);
  EXPECT_EQ(session.Paint(8), kHighlightRow);
  EXPECT_EQ(session.Row(9), "");
}

TEST(ItemList, AMenuWithoutItems) {
  Session session(MenuFile({"-Empty", "-Full", "A", "a"}));
  session.Start();
  EXPECT_EQ(session.Row(6), "Empty:");
  EXPECT_EQ(session.Row(7), " 1");  // the selected empty slot: number and a bar
  EXPECT_EQ(session.Paint(7), kHighlightRow);
  for (int row = 8; row <= 21; ++row) EXPECT_EQ(session.Row(row), "") << row;

  session.Press({KeyEnd});  // item 0: no row highlighted
  for (int row = 7; row <= 21; ++row) {
    EXPECT_EQ(session.Row(row), "") << row;
    EXPECT_EQ(session.Paint(row), kNormalRow) << row;
  }
  EXPECT_EQ(session.Row(22).substr(0, 3), "─");  // the status line is still in place
}

TEST(ItemList, TheMenuOfItemsBeforeEveryMenuLineHasAColonForItsHeader) {
  Session session(MenuFile({"Early", "e", "Second", "s"}));
  session.Start();
  EXPECT_EQ(session.Row(6), ":");
  EXPECT_EQ(session.Row(7), " 1");  // menu 1, empty after the load

  session.Press({KeyLeft});  // menu 0
  EXPECT_EQ(session.Row(6), ":");
  EXPECT_EQ(session.Row(7), " 1  Early");
  EXPECT_EQ(session.Row(8), " 2  Second");
  EXPECT_EQ(session.Paint(7), kHighlightRow);
}

TEST(ItemList, AShorterHeaderLeavesTheEndOfALongerOneBehindIt) {
  const std::string long_title = "A long menu title of thirty chars";
  Session session(MenuFile({"-" + long_title, "A", "a", "-Short", "B", "b"}));
  session.Start();
  session.Press({KeyRight});
  EXPECT_EQ(session.Row(6), "Short:" + std::string(20, ' ') + long_title.substr(26) + ":");
}

TEST(ItemList, AHeaderLongerThan58CharactersMovesTheRowsDown) {
  for (int length : {58, 59}) {
    Session session(MenuLines(std::string(static_cast<std::size_t>(length), 'M'), 15));
    session.Start();
    int shift = length - 58;
    SCOPED_TRACE(length);
    EXPECT_EQ(session.Row(6), std::string(static_cast<std::size_t>(length), 'M') + ":");
    EXPECT_EQ(session.Row(7 + shift), " 1  Item 1");
    EXPECT_EQ(session.Paint(7 + shift), kHighlightRow);
    // On row 22 the clock's time stands over the last row, as after every poll.
    EXPECT_EQ(session.Row(21 + shift),
              shift == 0 ? " 15 Item 15" : " 15 Item 15" + std::string(24, ' ') + "10:30:00");
  }
}

}  // namespace
}  // namespace dorvalis

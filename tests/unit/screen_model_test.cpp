/*
 * Pins down how ScreenModel turns text, numbers, tabs, control codes and colours into cells of a
 * screen of 25 rows by 80 columns, and where the cursor ends up. The tests place the cursor,
 * write, then read back cells, rows without their trailing blanks, or the cursor; coordinates
 * count from 1. Two rules carry through most expected values: text too long for the rest of its
 * row starts on the next one, and filling column 80 moves the cursor on as a new line does.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using testing::Row;

// The defaulted equality lets one EXPECT_EQ compare row and column together.
struct Cursor {
  int row, column;
  bool operator==(const Cursor&) const = default;
};
Cursor CursorOf(const ScreenModel& s) {
  return {s.CursorRow(), s.CursorColumn()};
}

TEST(ScreenModel, TextThatDoesNotFitStartsOnTheNextRow) {
  struct Case {
    int column;
    std::string text;
    int first_row;  // row on which the text begins at column `start_column`
    int start_column;
    // The cursor once the text is written. Six characters from column 75 fill 75 to 80, so it has
    // already moved on to {2, 1}; 81 characters fill row 2 and put one on row 3, which leaves it
    // at {3, 2}.
    Cursor after;
  } cases[] = {
      // exactly the room left: ends in 80
      {.column = 75, .text = "abcdef", .first_row = 1, .start_column = 75, .after = {2, 1}},
      // one more than the room left
      {.column = 75, .text = "abcdefg", .first_row = 2, .start_column = 1, .after = {2, 8}},
      // a whole row
      {.column = 1,
       .text = std::string(80, 'x'),
       .first_row = 1,
       .start_column = 1,
       .after = {2, 1}},
      // too long even at column 1
      {.column = 1,
       .text = std::string(81, 'x'),
       .first_row = 2,
       .start_column = 1,
       .after = {3, 2}},
      // nothing to write, nothing moves
      {.column = 80, .text = "", .first_row = 1, .start_column = 80, .after = {1, 80}},
  };
  for (const Case& c : cases) {
    ScreenModel s;
    s.MoveCursor(1, c.column);
    s.PutText(c.text);
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(CursorOf(s), c.after);
    // The empty text has no first character to look for; only its cursor is checked.
    if (!c.text.empty()) {
      EXPECT_EQ(s.At(c.first_row, c.start_column).glyph, c.text[0]);
    }
    // Text that moved down must leave nothing behind: no part of it may be written in the room
    // left on row 1.
    if (c.first_row == 2) {
      EXPECT_EQ(Row(s, 1), "");
    }
  }
}

TEST(ScreenModel, TextLongerThanARowRunsOnFromColumnOne) {
  ScreenModel s;
  // These 82 characters fit on no row, so the fit rule still moves them down once from the top
  // row; after that they simply run on, 80 on row 2 and two on row 3.
  s.PutText(std::string(80, 'a') + "bc");
  EXPECT_EQ(Row(s, 1), "");
  EXPECT_EQ(Row(s, 2), std::string(80, 'a'));
  EXPECT_EQ(Row(s, 3), "bc");
}

TEST(ScreenModel, NumbersHaveASignPlaceAndATrailingBlankUnderTheFitRule) {
  ScreenModel s;
  s.MoveCursor(1, 1);
  s.PutNumber(412);
  s.PutNumber(-7);
  EXPECT_EQ(Row(s, 1), " 412 -7");
  // " 412 " takes columns 1 to 5 and "-7 " columns 6 to 8, the minus standing in the sign place,
  // so the cursor is at 9. The last blank is written but does not show in the trimmed row.
  EXPECT_EQ(CursorOf(s), (Cursor{1, 9}));

  s.MoveCursor(2, 77);  // " 42 " needs 4 columns: 77-80
  s.PutNumber(42);
  EXPECT_EQ(Row(s, 2), std::string(76, ' ') + " 42");
  // The trailing blank falls in column 80, and that alone is enough to move the cursor to the next
  // row.
  EXPECT_EQ(CursorOf(s), (Cursor{3, 1}));

  s.MoveCursor(4, 78);  // only 3 left: the number starts on row 5
  s.PutNumber(42);
  EXPECT_EQ(Row(s, 4), "");
  EXPECT_EQ(Row(s, 5), " 42");
}

// Marks rows 1, 2, 24 and 25 so that a scroll can be seen.
ScreenModel MarkedScreen() {
  ScreenModel s;
  for (int row : {1, 2, 24, 25}) {
    s.MoveCursor(row, 1);
    s.PutText("row " + std::to_string(row));
  }
  return s;
}

TEST(ScreenModel, NewLineFromRow24Or25ScrollsRows1To24) {
  for (int from : {24, 25}) {
    ScreenModel s = MarkedScreen();
    // Colours other than those of the marked rows, so that the row blanked by the scroll can be
    // told from one that was merely empty.
    s.SetColours(14, 1);
    s.MoveCursor(from, 40);
    s.NewLine();
    SCOPED_TRACE(from);
    EXPECT_EQ(Row(s, 1), "row 2");
    EXPECT_EQ(Row(s, 23), "row 24");
    EXPECT_EQ(Row(s, 24), "");
    EXPECT_EQ(s.At(24, 1).back, 1);   // blanked in the current colours
    EXPECT_EQ(Row(s, 25), "row 25");  // never scrolls
    EXPECT_EQ(CursorOf(s), (Cursor{24, 1}));
  }
}

TEST(ScreenModel, NewLineAboveRow24MovesDownWithoutScrolling) {
  ScreenModel s = MarkedScreen();
  s.MoveCursor(23, 10);
  s.NewLine();
  EXPECT_EQ(CursorOf(s), (Cursor{24, 1}));
  EXPECT_EQ(Row(s, 1), "row 1");
}

// On row 3 the move only goes down and row 1 stays; from row 25 it scrolls, and the cursor goes to
// row 24, not past the bottom.
TEST(ScreenModel, ACharacterInColumn80MovesTheCursorOnByTheNewLineRule) {
  ScreenModel s = MarkedScreen();
  s.MoveCursor(3, 80);
  s.PutText("x");
  EXPECT_EQ(CursorOf(s), (Cursor{4, 1}));
  EXPECT_EQ(Row(s, 1), "row 1");

  s.MoveCursor(25, 80);  // the bottom corner scrolls rows 1-24
  s.PutText("z");
  EXPECT_EQ(CursorOf(s), (Cursor{24, 1}));
  EXPECT_EQ(Row(s, 1), "row 2");
  EXPECT_EQ(Row(s, 25), "row 25" + std::string(73, ' ') + "z");
}

TEST(ScreenModel, TabToWritesBlanksAndStartsANewLineWhenPastTheColumn) {
  ScreenModel s;
  s.MoveCursor(1, 1);
  s.PutText("abcd");
  s.SetColours(14, 1);
  s.TabTo(20);
  EXPECT_EQ(CursorOf(s), (Cursor{1, 20}));
  EXPECT_EQ(s.At(1, 5).back, 1);  // blanks in the current colours from the cursor
  EXPECT_EQ(s.At(1, 19).back, 1);
  // The blanks stop before the target: columns 5 to 19 are written and column 20, where the cursor
  // lands, keeps its old colours.
  EXPECT_EQ(s.At(1, 20).back, 0);
  EXPECT_EQ(s.At(1, 4).back, 0);

  s.TabTo(20);  // already there: nothing
  EXPECT_EQ(CursorOf(s), (Cursor{1, 20}));

  s.MoveCursor(1, 30);
  s.TabTo(20);  // past it: next row first
  EXPECT_EQ(CursorOf(s), (Cursor{2, 20}));
  // On the new row the blanks start at column 1, not at the column the cursor came from.
  EXPECT_EQ(s.At(2, 1).back, 1);
}

// Tab stops lie 8 columns apart at 1, 9, 17 and so on, and a tab standing on a stop goes to the
// next one: 9 leads to 17, as 12 does. From 75 the next stop would be 81, so the tab fills the row
// and ends at column 1 of the next.
TEST(ScreenModel, ControlCodesActInsteadOfShowing) {
  struct Case {
    std::string text;
    Cursor start;
    Cursor after;
    int beeps;
  } cases[] =
      {
          {"\x07", {5, 10}, {5, 10}, 1},  {"\x09", {5, 1}, {5, 9}, 0},
          {"\x09", {5, 9}, {5, 17}, 0},   {"\x09", {5, 12}, {5, 17}, 0},
          {"\x09", {5, 75}, {6, 1}, 0},    // the last stop is past column 80
          {"\x09", {24, 75}, {24, 1}, 0},  // ending row 24 scrolls, and the tab stops there
          {"\x09", {25, 75}, {24, 1}, 0}, {"\x0a", {5, 10}, {6, 1}, 0},
          {"\x0d", {5, 10}, {6, 1}, 0},   {"\x0b", {5, 10}, {1, 1}, 0},
          {"\x1c", {5, 10}, {5, 11}, 0},  {"\x1d", {5, 10}, {5, 9}, 0},
          {"\x1e", {5, 10}, {4, 10}, 0},  {"\x1f", {5, 10}, {6, 10}, 0},
      };
  for (const Case& c : cases) {
    ScreenModel s;
    s.MoveCursor(c.start.row, c.start.column);
    s.PutText(c.text);
    // Traced as a number, since the control character itself would not be readable in a failure
    // message.
    SCOPED_TRACE(static_cast<int>(c.text[0]));
    EXPECT_EQ(CursorOf(s), c.after);
    EXPECT_EQ(s.TakeBeeps(), c.beeps);
    for (int row = 1; row <= kRows; ++row) EXPECT_EQ(Row(s, row), "");  // no glyph shown
  }
}

TEST(ScreenModel, FormFeedClearsTheScreenInTheCurrentColours) {
  ScreenModel s = MarkedScreen();
  s.SetColours(14, 1);
  s.MoveCursor(10, 10);
  s.PutText("\x0c");
  for (int row : {1, 24, 25}) EXPECT_EQ(Row(s, row), "");
  // The bottom right corner shows that the clear reaches row 25 too, which a scroll leaves alone.
  EXPECT_EQ(s.At(25, 80).back, 1);
  EXPECT_EQ(CursorOf(s), (Cursor{1, 1}));
}

TEST(ScreenModel, OtherCodesShowAsGlyphs) {
  ScreenModel s;
  // The neighbours of the acting codes are here on purpose: 8 shows although 7 and 9 act, and 24
  // to 27 show although 28 to 31 move the cursor. The last two check that bytes above 127 come
  // back as 196 and 255, not as negative numbers.
  s.PutText(std::string{8, 24, 25, 26, 27, 0x7f, '\xc4', '\xff'});
  const std::uint8_t shown[] = {8, 24, 25, 26, 27, 0x7f, 196, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.At(1, i + 1).glyph, shown[i]) << i;
  EXPECT_EQ(s.CursorColumn(), 9);
}

// A foreground of 16 or more blinks and shows as the number less 16: 30 gives a blinking 14. The
// background is taken modulo 8, so 14 shows as 6 and 15 as 7.
TEST(ScreenModel, ColoursBlinkAbove15AndKeepTheBackgroundModulo8) {
  struct Case {
    int fore;
    std::optional<int> back;
    int shown_fore, shown_back;
    bool blink;
  } cases[] = {
      {.fore = 14, .back = 1, .shown_fore = 14, .shown_back = 1, .blink = false},
      {.fore = 1, .back = 14, .shown_fore = 1, .shown_back = 6, .blink = false},
      {.fore = 12, .back = std::nullopt, .shown_fore = 12, .shown_back = 6, .blink = false},
      {.fore = 30, .back = 9, .shown_fore = 14, .shown_back = 1, .blink = true},
      {.fore = 16, .back = 0, .shown_fore = 0, .shown_back = 0, .blink = true},
      {.fore = 0, .back = 15, .shown_fore = 0, .shown_back = 7, .blink = false},
  };
  // The case without a background depends on this shared model: it expects the 6 left by the case
  // before it, so the order of the cases matters.
  ScreenModel s;  // each case starts from the colours the last one left
  for (const Case& c : cases) {
    s.SetColours(c.fore, c.back);
    s.PutText("x");
    // The write moved the cursor one column on, so the cell just written is the one to its left.
    const Cell& cell = s.At(1, s.CursorColumn() - 1);
    SCOPED_TRACE(c.fore);
    EXPECT_EQ(cell.fore, c.shown_fore);
    EXPECT_EQ(cell.back, c.shown_back);
    EXPECT_EQ(cell.blink, c.blink);
  }
}

// The accepted ranges are 0 to 31 for the foreground, 0 to 15 for the background, 1 to 25 for rows
// and 1 to 80 for columns. The values just outside them throw, and the two last lines check that
// the upper limits themselves do not.
TEST(ScreenModel, OutOfRangeArgumentsFail) {
  ScreenModel s;
  EXPECT_THROW(s.SetColours(32), ConsoleFailure);
  EXPECT_THROW(s.SetColours(-1), ConsoleFailure);
  EXPECT_THROW(s.SetColours(1, 16), ConsoleFailure);
  EXPECT_THROW(s.SetColours(1, -1), ConsoleFailure);
  EXPECT_THROW(s.MoveCursor(0, 1), ConsoleFailure);
  EXPECT_THROW(s.MoveCursor(26, 1), ConsoleFailure);
  EXPECT_THROW(s.MoveCursor(1, 0), ConsoleFailure);
  EXPECT_THROW(s.MoveCursor(std::nullopt, 81), ConsoleFailure);
  EXPECT_THROW(s.TabTo(0), ConsoleFailure);
  EXPECT_THROW(s.TabTo(81), ConsoleFailure);
  EXPECT_NO_THROW(s.SetColours(31, 15));
  EXPECT_NO_THROW(s.MoveCursor(25, 80));
}

TEST(ScreenModel, MoveCursorKeepsTheOmittedCoordinate) {
  ScreenModel s;
  s.MoveCursor(10, 20);
  s.MoveCursor(std::nullopt, 5);
  EXPECT_EQ(CursorOf(s), (Cursor{10, 5}));
  s.MoveCursor(3, std::nullopt);
  EXPECT_EQ(CursorOf(s), (Cursor{3, 5}));
}

}  // namespace
}  // namespace dorvalis

// The rows that the frame and the item list skip as unchanged: after every key the screen
// is the one that drawing them whole, in order, gives.
#include <gtest/gtest.h>

#include <random>

#include "fixture.h"
#include "screen/drawn.h"

namespace dorvalis {
namespace {

using namespace testing;

// Where the two screens part, or empty when they do not.
std::string Difference(const ScreenModel& skipped, const ScreenModel& whole) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!(skipped.At(row, column) == whole.At(row, column)))
        return "row " + std::to_string(row) + " column " + std::to_string(column) +
               "\nskipped: " + Row(skipped, row) + "\nwhole:   " + Row(whole, row);
    }
  }
  if (skipped.CursorRow() != whole.CursorRow() || skipped.CursorColumn() != whole.CursorColumn())
    return "the cursor";
  if (!(skipped.Pen() == whole.Pen())) return "the colours";
  if (skipped.Clears() != whole.Clears()) return "the clears";
  ScreenModel a = skipped, b = whole;
  if (a.TakeBeeps() != b.TakeBeeps()) return "the beeps";
  return "";
}

// Runs the main loop on the keys; after each key's action the redraw as the program does it
// is compared with a redraw of the same screen that skips nothing. Returns the first
// difference, with the number of the key.
std::string FirstDifference(const std::string& file, const std::vector<KeyString>& keys) {
  Session session(file);
  session.Start();
  session.console.Type(keys);
  Program& program = session.program;
  ScreenModel& screen = session.console.Screen();
  try {
    for (int key = 1;; ++key) {
      WaitForKey(program);
      DispatchKey(program);
      const ScreenModel before = screen;
      DrawFrame(program);
      DrawItemList(program);
      const ScreenModel skipped = screen;
      const DrawnScreen drawn = *program.drawn;
      screen = before;
      *program.drawn = {};
      DrawFrame(program);
      DrawItemList(program);
      std::string difference = Difference(skipped, screen);
      if (!difference.empty()) return "after key " + std::to_string(key) + ": " + difference;
      screen = skipped;
      *program.drawn = drawn;
    }
  } catch (const ScriptExhausted&) {
  } catch (const ProgramEnd&) {
  }
  return "";
}

TEST(SkippedRows, ATitleWithALineFeedInACrFile) {
  const std::string file =
      MenuFile({"-M", "A\nB", "{COMMENT}", "Two", "{COMMENT}", "Three", "{COMMENT}"}, "\r");
  EXPECT_EQ(FirstDifference(file, {KeyDown, KeyDown, KeyUp, KeyEnd, KeyHome}), "");
}

// Titles of letters, blanks and every control code a file can hold (CR ends the line and
// code 26 the file); menus and keys at random, the same ones on every run.
TEST(SkippedRows, RandomMenusAndKeysAsAWholeRedrawShowsThem) {
  std::mt19937 random(23);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string characters = "ab Z";
  for (int c = 1; c < 32; ++c)
    if (c != '\r' && c != 26) characters += static_cast<char>(c);
  auto text = [&](int longest, int odd_in) {
    std::string t;
    for (int n = pick(longest + 1); n > 0; --n)
      t += pick(odd_in) == 0
               ? characters[static_cast<std::size_t>(pick(static_cast<int>(characters.size())))]
               : static_cast<char>('a' + pick(26));
    return t;
  };
  const std::vector<KeyString> key_choices = {KeyUp,  KeyDown, KeyLeft, KeyRight, KeyHome,
                                              KeyEnd, Enter,   "s",     "n",      "p",
                                              Esc,    "x",     "q",     Backspace};
  for (int run = 0; run < 300; ++run) {
    std::vector<std::string> lines;
    for (int menu = pick(4); menu >= 0; --menu) {
      // The first line end decides how lines end: a CR, so that line feeds stay in titles.
      std::string menu_title = text(12, 6);
      if (!menu_title.empty() && menu_title.back() == '\n') menu_title += "t";  // see below
      lines.push_back(lines.empty() ? "-First" : "-" + menu_title);
      for (int item = pick(20); item > 0; --item) {
        std::string title = text(30, 8);
        // Not a menu line; no line feed first (it would be part of the line end before it)
        // or last (the CR after it would be part of the title).
        if (title.empty() || title[0] == '-' || title[0] == '\n') title = "t" + title;
        if (title.back() == '\n') title += "t";
        lines.push_back(title);
        lines.push_back(pick(3) == 0 ? "cmd" : "{COMMENT}");
      }
    }
    std::vector<KeyString> keys;
    for (int n = 0; n < 40; ++n)
      keys.push_back(
          key_choices[static_cast<std::size_t>(pick(static_cast<int>(key_choices.size())))]);
    const std::string file = MenuFile(lines, "\r");
    std::string difference = FirstDifference(file, keys);
    ASSERT_EQ(difference, "") << "run " << run;
  }
}

}  // namespace
}  // namespace dorvalis

// The menu screen as a person sees it in the terminal: text, colours, movement, the clock.
#include <ctime>
#include <filesystem>
#include <regex>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

using namespace colour;

const std::string kExamples = DORVALIS_EXAMPLES;

// The rule character U+2500 takes three bytes in UTF-8, so the string is built by appending;
// std::string's repeat constructor takes a single char. A count of zero gives an empty string.
std::string Rules(int count) {
  std::string rules;
  for (int i = 0; i < count; ++i) rules += "\u2500";
  return rules;
}

std::string Today() {
  return LocalClockText(std::time(nullptr), "%m-%d-%Y");
}

TEST(MenuScreen, FirstScreenOfTheExampleMenu) {
  TempDir folder;
  std::filesystem::copy_file(kExamples + "/DORVALIS.DAT", folder / "DORVALIS.DAT");
  // The date is read before the program starts and again after the pane is captured, so a run that
  // crosses midnight still matches one of the two.
  const std::string day_before = Today();
  TmuxSession tmux(ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(23, kHelpLine));
  const PaneImage pane = tmux.Last();
  const std::string day_after = Today();

  // The title has 17 characters with its blanks, so 33 + 17 + 29 makes 79 columns, as wide as the
  // plain rule on row 5.
  EXPECT_EQ(pane.Row(1), Rules(33) + " DORVALIS   v1.2 " + Rules(29)) << pane.Dump();
  EXPECT_EQ(pane.Row(2), "Files               Editors             System             Dorvalis");
  EXPECT_EQ(pane.Row(3), "");
  EXPECT_EQ(pane.Row(4), "");
  EXPECT_EQ(pane.Row(5), Rules(79));
  EXPECT_EQ(pane.Row(6), "Files:");
  EXPECT_EQ(pane.Row(7), " 1  List this folder");
  EXPECT_EQ(pane.Row(10), " 4  Show a file");
  EXPECT_EQ(pane.Row(11), "");

  // The match results point into this string, so it must be a named variable that outlives them.
  const std::string status = pane.Row(22);
  std::smatch parts;
  // The rule character is wrapped in a group because the regex works on bytes: a bare count would
  // repeat only its last byte. Ten rule cells, ten of date and fifteen more of rule put the time
  // at columns 36 to 43. The free space has no fixed width, so the closing rule may have any
  // length here and its end is checked by column below.
  ASSERT_TRUE(std::regex_match(
      status, parts,
      std::regex("(?:─){10}(\\d\\d-\\d\\d-\\d{4})(?:─){15}"
                 "(?:[01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d(?:─){15} \\d+ K free(?:─)+")))
      << status;
  EXPECT_TRUE(parts[1] == day_before || parts[1] == day_after) << parts[1];
  EXPECT_EQ(pane.Text(22, 78, 1), "─") << "the rule ends at column 78";
  EXPECT_EQ(pane.Text(22, 79, 2), "  ");

  // Colours: accent lines bright red on blue, normal rows bright yellow on blue, the current
  // item and the current menu's title blue on yellow.
  for (int row : {1, 5}) EXPECT_TRUE(pane.Coloured(row, 1, 79, kBrightRed, kBlue)) << row;
  EXPECT_TRUE(pane.Coloured(22, 1, 78, kBrightRed, kBlue));
  // The bar is coloured through column 78, well past the end of the item's text.
  EXPECT_TRUE(pane.Coloured(7, 1, 78, kBlue, kYellow));
  EXPECT_TRUE(pane.Coloured(8, 1, 78, kBrightYellow, kBlue));
  // The help line begins with four blanks and ends at column 71, so just its visible text is
  // checked.
  EXPECT_TRUE(pane.Coloured(23, 5, 71, kBrightYellow, kBlue));
  EXPECT_TRUE(pane.Coloured(2, 1, 5, kBlue, kYellow));
  EXPECT_TRUE(pane.Coloured(2, 6, 20, kBrightYellow, kBlue)) << "the highlight covers the title";
  EXPECT_TRUE(pane.Coloured(2, 21, 27, kBrightYellow, kBlue));
  // The screen was cleared in blue, rows 24 and 25 included.
  EXPECT_EQ(pane.At(24, 1).back, kBlue);
  EXPECT_EQ(pane.At(25, 80).back, kBlue);
}

TEST(MenuScreen, MovementTurnsPagesAndSwitchesMenus) {
  TempDir folder;
  // Each item takes two lines, its title and then its command. Rows 7 to 21 hold 15 items, so 20
  // items need a second page of five.
  std::vector<std::string> lines{"-Long menu"};
  for (int i = 1; i <= 20; ++i) {
    lines.push_back("Entry " + std::to_string(i));
    lines.push_back("{COMMENT}");
  }
  for (const char* line :
       {"-Second", "Alpha", "{COMMENT}", "Beta", "{COMMENT}", "-Third", "Gamma", "{COMMENT}"})
    lines.push_back(line);
  WriteMenuFile(folder / "DORVALIS.DAT", lines);
  TmuxSession tmux(ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(23, kHelpLine));
  EXPECT_EQ(tmux.Last().Row(21), " 15 Entry 15");

  // Down 15 times: item 16, the second page with its header.
  for (int i = 0; i < 15; ++i) tmux.Keys({"Down"});
  // Item 16 opens the second page on row 7, and item 20 lands on row 11. Row text says nothing
  // about colour, so the highlight is waited for separately; comparing with the whole list also
  // proves that no other bar is lit.
  ASSERT_TRUE(tmux.WaitForRow(7, " 16 Entry 16"));
  ASSERT_TRUE(tmux.WaitFor("item 16 highlighted", [](const PaneImage& pane) {
    return HighlightedItemRows(pane) == std::vector<int>{7};
  }));
  const PaneImage second_page = tmux.Last();
  EXPECT_EQ(second_page.Row(6), "Long menu:");
  EXPECT_EQ(second_page.Row(11), " 20 Entry 20");
  for (int row = 12; row <= 21; ++row) EXPECT_EQ(second_page.Row(row), "") << row;
  // Rows without an item must still be painted in the normal colours.
  EXPECT_TRUE(second_page.Coloured(12, 1, 78, kBrightYellow, kBlue));

  // End: the last item, on the same page; only the highlight moves.
  tmux.Keys({"End"});
  ASSERT_TRUE(tmux.WaitFor("item 20 highlighted", [](const PaneImage& pane) {
    return HighlightedItemRows(pane) == std::vector<int>{11};
  }));
  EXPECT_EQ(tmux.Last().Row(7), " 16 Entry 16");

  // Right: the next menu, from its first item.
  tmux.Keys({"Right"});
  ASSERT_TRUE(tmux.WaitForRow(6, "Second:"));
  // HighlightedTitle joins the glyphs of every highlighted cell on rows 2 to 4, so equality also
  // shows that the previous title has lost its highlight.
  ASSERT_TRUE(tmux.WaitFor("Second highlighted on item 1", [](const PaneImage& pane) {
    return HighlightedTitle(pane) == "Second" && HighlightedItemRows(pane) == std::vector<int>{7};
  }));
  EXPECT_EQ(tmux.Last().Row(7), " 1  Alpha");
  // Row 9 held entry 18 before the switch, so a blank here shows that the longer list was erased.
  EXPECT_EQ(tmux.Last().Row(9), "");
  EXPECT_EQ(tmux.Last().Row(21), "");

  // Left: back to the first menu on its first page, then round to the last menu.
  tmux.Keys({"Left"});
  // The menu was left on item 20, yet it opens at item 1 again: its old position is not kept.
  ASSERT_TRUE(tmux.WaitForRow(7, " 1  Entry 1"));
  ASSERT_TRUE(tmux.WaitFor("Long menu highlighted on item 1", [](const PaneImage& pane) {
    return HighlightedTitle(pane) == "Long menu" &&
           HighlightedItemRows(pane) == std::vector<int>{7};
  }));
  EXPECT_EQ(tmux.Last().Row(21), " 15 Entry 15");
  tmux.Keys({"Left"});
  ASSERT_TRUE(tmux.WaitFor("Third highlighted", [](const PaneImage& pane) {
    return HighlightedTitle(pane) == "Third" && pane.Row(7) == " 1  Gamma";
  }));
  EXPECT_EQ(tmux.Last().Row(6), "Third:");
}

TEST(MenuScreen, ClockKeepsGoingWhileNoKeyIsPressed) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Item", "{COMMENT}"});
  TmuxSession tmux(ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(23, kHelpLine));
  const std::string first = tmux.Last().Text(22, 36, 8);
  ASSERT_TRUE(std::regex_match(first, std::regex("\\d\\d:\\d\\d:\\d\\d"))) << first;
  // No key is sent before this wait, so the program must redraw the time by itself. The new text
  // has to look like a time too, so a blank or partly drawn field does not count as a change.
  ASSERT_TRUE(tmux.WaitFor(
      "the time to change from " + first,
      [&](const PaneImage& pane) {
        const std::string now = pane.Text(22, 36, 8);
        return now != first && std::regex_match(now, std::regex("\\d\\d:\\d\\d:\\d\\d"));
      },
      3s));
  EXPECT_TRUE(tmux.Last().Coloured(22, 36, 43, kBrightRed, kBlue));
}

}  // namespace
}  // namespace dorvalis::e2e

// The screen-reader mode: the cursor on the selected item's title wherever the selection
// goes, and the selected row marked by a character as well as by colour.
#include <gtest/gtest.h>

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
  EXPECT_EQ(Row(seen[2], 8), ">2  Item 2");  // the mark in the number's sign place
  EXPECT_EQ(Row(seen[2], 7), " 1  Item 1");
  EXPECT_EQ(Row(seen[3], 11), ">20 Item 20");  // End: the second page
  EXPECT_EQ(session.Paint(7), kHighlightRow);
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

TEST(ScreenReader, WithoutItTheRowHasNoMark) {
  Session session(MenuLines("Tools", 3));
  session.Start();
  session.Press({KeyDown});
  EXPECT_EQ(session.Row(8), " 2  Item 2");
}

}  // namespace
}  // namespace dorvalis

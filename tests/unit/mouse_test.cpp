// The mouse while the menu waits: a click selects, a second click runs, a click on a menu's
// title opens it, the wheel moves, and anything else does nothing.
#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;

// Plays short sequences of mouse and key strings into a fresh Session and compares where the
// selection ends and which command lines were run. Click builds the string for one click at a
// column and row counted from 1. The test presses a case's strings in order, then gathers the
// program's menu, item and page top and the console's run texts into one Selection, so that a
// single comparison covers them together.
KeyString Click(int column, int row) {
  return MouseKey(MouseAction::kClick, column, row);
}

struct Selection {
  int menu, item, page_top;
  Strings runs;
  bool operator==(const Selection&) const = default;
};

void PrintTo(const Selection& s, std::ostream* out) {
  *out << "menu " << s.menu << " item " << s.item << " page " << s.page_top << " runs "
       << s.runs.size();
}

TEST(Mouse, ClicksAndTheWheel) {
  // Tools: 20 items; Games, a title of 5 characters in the cell from column 21.
  const std::string file = MenuLines("Tools", 20) + MenuLines("Games", 2);
  // Row 10 is item 4's row, so a wheel that selected what lies under the pointer would end on 4,
  // not on 2.
  const KeyString wheel_up = MouseKey(MouseAction::kWheelUp, 40, 10);
  const KeyString wheel_down = MouseKey(MouseAction::kWheelDown, 40, 10);
  struct Case {
    const char* name;
    std::vector<KeyString> keys;
    // Item 1 of a page stands on row 7, so a click selects page_top + row - 7. After End the page
    // top is 16: row 8 gives item 17, while row 16 would give 25, past the 20 items.
    Selection after;
  } cases[] = {
      {"a click on an item selects it", {Click(6, 9)}, {1, 3, 1, {}}},
      {"anywhere on its row", {Click(78, 21)}, {1, 15, 1, {}}},
      {"a click on the selected item runs it", {Click(6, 9), Click(30, 9)}, {1, 3, 1, {"CMD3"}}},
      {"on the second page", {KeyEnd, Click(5, 8)}, {1, 17, 16, {}}},
      {"an empty slot is nothing", {KeyEnd, Click(5, 16)}, {1, 20, 16, {}}},
      {"columns 79 and 80 are nothing", {Click(79, 9)}, {1, 1, 1, {}}},
      {"the wheel moves as Down and Up", {wheel_down, wheel_down, wheel_up}, {1, 2, 1, {}}},
      {"the wheel past the first item", {wheel_up}, {1, 1, 1, {}}},
      {"a menu's title opens it", {KeyDown, Click(25, 2)}, {2, 1, 1, {}}},
      {"but not the cell after its title", {Click(26, 2)}, {1, 1, 1, {}}},
      {"nor a cell without a menu", {Click(45, 2)}, {1, 1, 1, {}}},
      {"the list's title, the rules, the status and help lines are nothing",
       {Click(3, 6), Click(3, 5), Click(40, 22), Click(10, 23), Click(10, 25)},
       {1, 1, 1, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(file);
    session.Start();
    session.Press(c.keys);
    const Program& p = session.program;
    EXPECT_EQ((Selection{p.CurrentMenu, p.CurrentItem, p.PageTop, session.console.RunTexts()}),
              c.after);
    EXPECT_EQ(session.Row(23), kHelpRow);
  }
}

}  // namespace
}  // namespace dorvalis

// Selection movement and the page rule.
#include "app/movement.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "menudata/menudata.h"

namespace dorvalis {
namespace {

using namespace testing;

// Tests the movement functions directly, one call for each case, with no keys pressed. The tables
// give menu sizes, a starting selection, the function and the selection expected after it. Check
// turns the sizes into a menu file, loads it, puts the start into the program, makes the move and
// compares. The last test asks PageTopFor itself for the page rule that the other tables rely on.
struct Selection {
  int menu, item, page_top;
  bool operator==(const Selection&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Selection& s) {
  return out << "menu " << s.menu << " item " << s.item << " page top " << s.page_top;
}

using Move = void (*)(Program&);

struct Case {
  // One number for each menu: {60} is a single menu of 60 items, {0} a menu line with no items
  // under it, and {} no menu line at all.
  std::vector<int> menu_sizes;  // none: a file of items before any menu line
  Selection start;
  Move move;
  // Used in the failure message alone; the move is called directly.
  const char* key;
  Selection after;
};

void Check(const Case& c) {
  std::string file = c.menu_sizes.empty() ? MenuFile({"Early", "e"}) : "";
  for (std::size_t m = 0; m < c.menu_sizes.size(); ++m)
    file += MenuLines("M" + std::to_string(m + 1), c.menu_sizes[m]);
  Session session(file);
  LoadMenuData(session.program);
  Program& p = session.program;
  // Set after the load, so that nothing the load leaves in these fields reaches the move. The
  // start isn't checked against the menu sizes: one case stands on item 20 of a menu of 3.
  p.CurrentMenu = c.start.menu;
  p.CurrentItem = c.start.item;
  p.PageTop = c.start.page_top;
  c.move(p);
  EXPECT_EQ((Selection{p.CurrentMenu, p.CurrentItem, p.PageTop}), c.after)
      << c.key << " from " << c.start;
}

TEST(Movement, UpAndDownTurnThePagesAtTheirEdges) {
  // A page holds 15 items, so the tops are 1, 16, 31 and 46. Down from 15 crosses an edge and
  // moves the top to 16; Up from 20 stays on the page.
  const Case cases[] = {
      {{60}, {1, 15, 1}, MoveDown, "Down", {1, 16, 16}},
      {{60}, {1, 16, 16}, MoveUp, "Up", {1, 15, 1}},
      {{60}, {1, 30, 16}, MoveDown, "Down", {1, 31, 31}},
      {{60}, {1, 31, 31}, MoveUp, "Up", {1, 30, 16}},
      {{60}, {1, 45, 31}, MoveDown, "Down", {1, 46, 46}},
      {{60}, {1, 46, 46}, MoveUp, "Up", {1, 45, 31}},
      {{60}, {1, 3, 1}, MoveDown, "Down", {1, 4, 1}},
      {{60}, {1, 20, 16}, MoveUp, "Up", {1, 19, 16}},
      {{60}, {1, 59, 46}, MoveDown, "Down", {1, 60, 46}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Movement, UpAndDownStopAtTheEnds) {
  // A menu without items may be on item 1, as after opening it, or on item 0, as after End. Up and
  // Down must leave both as they are.
  const Case cases[] = {
      {{5}, {1, 1, 1}, MoveUp, "Up", {1, 1, 1}},
      {{5}, {1, 5, 1}, MoveDown, "Down", {1, 5, 1}},
      {{16}, {1, 16, 16}, MoveDown, "Down", {1, 16, 16}},
      {{60}, {1, 60, 46}, MoveDown, "Down", {1, 60, 46}},
      {{0}, {1, 1, 1}, MoveDown, "Down", {1, 1, 1}},  // a menu without items
      {{0}, {1, 1, 1}, MoveUp, "Up", {1, 1, 1}},
      {{0}, {1, 0, 1}, MoveDown, "Down", {1, 0, 1}},
      {{0}, {1, 0, 1}, MoveUp, "Up", {1, 0, 1}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Movement, EndSelectsTheLastItemAndHomeTheFirst) {
  // A last item that fills its page stays there: 45 is on the page from 31, not on one from 46.
  // Without items End gives item 0, yet Home gives item 1.
  const Case cases[] = {
      {{60}, {1, 1, 1}, GoLastItem, "End", {1, 60, 46}},
      {{50}, {1, 1, 1}, GoLastItem, "End", {1, 50, 46}},
      {{45}, {1, 1, 1}, GoLastItem, "End", {1, 45, 31}},
      {{16}, {1, 1, 1}, GoLastItem, "End", {1, 16, 16}},
      {{15}, {1, 1, 1}, GoLastItem, "End", {1, 15, 1}},
      {{1}, {1, 1, 1}, GoLastItem, "End", {1, 1, 1}},
      {{0}, {1, 1, 1}, GoLastItem, "End", {1, 0, 1}},
      {{3, 40}, {2, 1, 1}, GoLastItem, "End", {2, 40, 31}},
      {{50}, {1, 50, 46}, GoFirstItem, "Home", {1, 1, 1}},
      {{0}, {1, 0, 1}, GoFirstItem, "Home", {1, 1, 1}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Movement, RightAndLeftWrapAroundTheMenus) {
  // The item isn't remembered between menus: each move lands on item 1, page top 1. With a single
  // menu the wrap comes back to the same menu, but still resets item 20 to 1.
  const Case cases[] = {
      {{3, 0, 30}, {1, 20, 16}, NextMenu, "Right", {2, 1, 1}},  // a menu without items too
      {{3, 0, 30}, {2, 0, 1}, NextMenu, "Right", {3, 1, 1}},
      {{3, 0, 30}, {3, 30, 16}, NextMenu, "Right", {1, 1, 1}},
      {{3, 0, 30}, {3, 30, 16}, PreviousMenu, "Left", {2, 1, 1}},
      {{3, 0, 30}, {1, 2, 1}, PreviousMenu, "Left", {3, 1, 1}},
      {{20}, {1, 20, 16}, NextMenu, "Right", {1, 1, 1}},
      {{20}, {1, 20, 16}, PreviousMenu, "Left", {1, 1, 1}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Movement, WithoutMenusLeftReachesMenu0AndRightReturnsToMenu1) {
  const Case cases[] = {
      {{}, {1, 1, 1}, PreviousMenu, "Left", {0, 1, 1}},
      {{}, {0, 1, 1}, PreviousMenu, "Left", {0, 1, 1}},
      {{}, {0, 1, 1}, NextMenu, "Right", {1, 1, 1}},
      {{}, {1, 1, 1}, NextMenu, "Right", {1, 1, 1}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Movement, PageTopFor) {
  // The expected top equals (item - 1) / 15 * 15 + 1 in whole numbers: for 30, 29 / 15 is 1, which
  // gives 16. Item 0, which End selects in an empty menu, must give 1.
  const std::pair<int, int> cases[] = {{0, 1},   {1, 1},   {15, 1},  {16, 16}, {30, 16},
                                       {31, 31}, {45, 31}, {46, 46}, {60, 46}};
  for (auto [item, top] : cases) EXPECT_EQ(PageTopFor(item), top) << item;
}

}  // namespace
}  // namespace dorvalis

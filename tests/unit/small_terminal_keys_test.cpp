/*
 * Checks the filter that decides which keys count while the terminal is too small: the program
 * ends on ESC followed directly by Y, in either case. Keys reach it by two ways, AtNotice, which
 * gives a verdict, and PassedBy, which only lets it remember the key; Forget drops what it
 * remembers.
 */
#include "terminal/small_terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvalis {
namespace {

// A key typed at the notice, or one that went by while a child's output was on show.
struct Typed {
  KeyString key;
  bool at_notice = true;
};

// The number of the key (from 1) that ends the program, 0 when none does.
int QuittingKey(const std::vector<Typed>& typed) {
  // One filter takes the whole sequence, because a Y counts only by the key just before it.
  SmallTerminalKeys filter;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (!typed[i].at_notice) {
      // A key that passes by can prepare the way out but never ends the program here, so ESC and Y
      // both typed during the pause give 0.
      filter.PassedBy(typed[i].key);
    } else if (filter.AtNotice(typed[i].key) == SmallTerminalKeys::Verdict::kQuit) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

// A second ESC starts the pair afresh, so "ESC ESC Y" quits at key 3, while an arrow or letter in
// between cancels it.
TEST(SmallTerminalKeys, OnlyEscapeThenYEndsTheProgram) {
  const KeyString esc = kEscapeKey;
  struct Case {
    const char* name;
    std::vector<Typed> typed;
    int quitting_key;
  } cases[] = {
      {"ESC Y", {{esc}, {"Y"}}, 2},
      {"ESC y", {{esc}, {"y"}}, 2},
      {"ESC alone", {{esc}}, 0},
      {"Y alone", {{"Y"}}, 0},
      {"ESC, another key, Y", {{esc}, {"x"}, {"Y"}}, 0},
      {"ESC ESC Y", {{esc}, {esc}, {"Y"}}, 3},
      {"ESC, an arrow, Y", {{esc}, {KeyUp}, {"Y"}}, 0},
      {"Alt+Up, then Y", {{kUnknownKey}, {"Y"}}, 0},
      {"Enter, arrows, letters", {{kEnterKey}, {KeyUp}, {"S"}, {"P"}, {"n"}}, 0},
      {"the ESC that ends the pause, then Y at the notice", {{esc, false}, {"y"}}, 2},
      {"another key at the pause, then Y", {{esc, false}, {"x", false}, {"Y"}}, 0},
      {"ESC Y while the pause is on show", {{esc, false}, {"Y", false}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QuittingKey(c.typed), c.quitting_key) << c.name;
}

TEST(SmallTerminalKeys, AKeyAtAFittingSizeBreaksTheWayOut) {
  SmallTerminalKeys filter;
  EXPECT_EQ(filter.AtNotice(kEscapeKey), SmallTerminalKeys::Verdict::kDrop);
  // Without this call the Y below would complete the pair and quit.
  filter.Forget();
  EXPECT_EQ(filter.AtNotice("Y"), SmallTerminalKeys::Verdict::kDrop);
}

}  // namespace
}  // namespace dorvalis

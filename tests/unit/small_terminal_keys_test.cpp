#include "terminal/small_terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvalis {
namespace {

// The keys handed on for keys typed at the small-terminal notice, the held Y taken at once.
std::vector<KeyString> HandedOn(const std::vector<KeyString>& typed) {
  SmallTerminalKeys filter;
  std::vector<KeyString> out;
  for (const KeyString& key : typed) {
    if (KeyString now = filter.Filter(key); !now.empty()) out.push_back(now);
    if (filter.HasHeldKey()) out.push_back(filter.TakeHeldKey());
  }
  return out;
}

const KeyString kEsc{kEscape};
const KeyString kUp = ExtendedKey(scan::kUp);

TEST(SmallTerminalKeys, OnlyEscapeThenYGetsThrough) {
  struct Case {
    const char* name;
    std::vector<KeyString> typed;
    std::vector<KeyString> handed_on;
  } cases[] = {
      {"ESC Y", {kEsc, "Y"}, {kEsc, "Y"}},
      {"ESC y", {kEsc, "y"}, {kEsc, "y"}},
      {"ESC alone", {kEsc}, {}},
      {"Y alone", {"Y"}, {}},
      {"ESC, another key, Y", {kEsc, "x", "Y"}, {}},
      {"ESC ESC Y", {kEsc, kEsc, "Y"}, {kEsc, "Y"}},
      {"ESC, an arrow, Y", {kEsc, kUp, "Y"}, {}},
      {"Enter, arrows, letters", {"\r", kUp, "S", "P", "n"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HandedOn(c.typed), c.handed_on) << c.name;
}

TEST(SmallTerminalKeys, TheYComesOnlyAfterTheEscapeIsTaken) {
  SmallTerminalKeys filter;
  EXPECT_EQ(filter.Filter(kEsc), "");
  EXPECT_FALSE(filter.HasHeldKey());
  EXPECT_EQ(filter.Filter("Y"), kEsc);
  ASSERT_TRUE(filter.HasHeldKey());
  EXPECT_EQ(filter.TakeHeldKey(), "Y");
  EXPECT_FALSE(filter.HasHeldKey());
}

}  // namespace
}  // namespace dorvalis

#include "console/text.h"

#include <gtest/gtest.h>

#include "console/failure.h"

namespace dorvalis {
namespace {

TEST(Text, UpperCaseFoldsOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abc XYZ 09 {}"), "ABC XYZ 09 {}");
  EXPECT_EQ(UpperCase("\x84\x94\x81z"), "\x84\x94\x81Z");  // code page 437 umlauts stay
}

TEST(Text, FindTextPositions) {
  struct Case {
    const char* text;
    const char* pattern;
    int position;
  } cases[] = {
      {"C:\\UTIL\\ LIST.COM", ":", 2},
      {"abc", "abc", 1},
      {"abcabc", "ca", 3},
      {"abc", "abcd", 0},
      {"", "", 0},
      {"", "a", 0},
      {"abc", "", 1},
      {"ABC", "b", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindText(c.text, c.pattern), c.position) << c.text;
}

TEST(Text, NumberTextHasASignPlace) {
  EXPECT_EQ(NumberText(7), " 7");
  EXPECT_EQ(NumberText(60), " 60");
  EXPECT_EQ(NumberText(-12), "-12");
  EXPECT_EQ(NumberText(0), " 0");
}

TEST(Text, FirstAndLastCharacters) {
  EXPECT_EQ(FirstChars("abcdef", 3), "abc");
  EXPECT_EQ(FirstChars("ab", 3), "ab");
  EXPECT_EQ(LastChars("   7", 3), "  7");
  EXPECT_EQ(LastChars("ab", 5), "ab");
  EXPECT_EQ(LastChars("ab", 0), "");
  EXPECT_THROW(FirstChars("ab", -1), ConsoleFailure);
  EXPECT_THROW(LastChars("ab", -1), ConsoleFailure);
}

}  // namespace
}  // namespace dorvalis

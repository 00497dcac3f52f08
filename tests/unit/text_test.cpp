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

TEST(Text, ElideMiddleCutsBetweenWords) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* shown;
  } cases[] = {
      {.text = "short enough", .width = 12, .shown = "short enough"},
      {.text = "cannot connect to the print system at /run/cups/cups.sock: Connection refused",
       .width = 52,
       .shown = "cannot connect to the print ... Connection refused"},
      // Runs of blanks at the cut do not count as words.
      {.text = "alpha   beta gamma   delta", .width = 20, .shown = "alpha ... delta"},
      // No whole word fits at the start: that side is the elision alone.
      {.text = "/usr/lib/very/long/path/to/the/helper not found",
       .width = 24,
       .shown = "... not found"},
      {.text = "report not found at /usr/lib/very/long/path/to/the/helper",
       .width = 24,
       .shown = "report not found at ..."},
      // One long word: only then does the cut fall inside it.
      {.text = "abcdefghijklmnopqrstuvwxyz", .width = 10, .shown = "abc...wxyz"},
      {.text = "abcdef", .width = 2, .shown = "ab"},
      {.text = "", .width = 0, .shown = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string shown = ElideMiddle(c.text, c.width);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(shown.size(), c.width);
  }
}

// Text from a menu file written straight to the terminal: nothing in it may act.
TEST(Text, VisibleTextShowsControlsAndKeepsPrintableCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "cd: /tmp/x", true, "cd: /tmp/x"},
      {"osc 52", "\x1b]52;c;aGk=\x07", true, "^[]52;c;aGk=^G"},
      {"tab, line feed, nul, del", std::string("\t\n\0\x7f", 4), true, "^I^J^@^?"},
      {"utf-8 letters", "\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", true,
       "\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},
      {"c1 csi in utf-8",
       "\xc2\x9b"
       "2J",
       true, "M-BM-^[2J"},
      {"raw c1 csi",
       "\x9b"
       "2J",
       true, "M-^[2J"},
      {"cut sequence", "\xe2\x94", true, "M-bM-^T"},
      {"overlong slash", "\xc0\xaf", true, "M-@M-/"},
      {"surrogate", "\xed\xa0\x80", true, "M-mM- M-^@"},
      {"not utf-8: every high byte", "\xc3\xa9", false, "M-CM-)"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.bytes, c.utf8), c.shown) << c.name;
}

}  // namespace
}  // namespace dorvalis

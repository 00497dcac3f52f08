/*
 * Runs string helpers on fixed inputs and compares the exact bytes that come back: case folding,
 * searching, number formatting, cutting, shortening and making control codes visible. The tests
 * share no state and need no order. Those with many inputs walk a local table and name the case in
 * the failure message.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace dorvalis {
namespace {

TEST(Text, UpperCaseFoldsOnlyAsciiLetters) {
  // The braces lie 0x20 above the square brackets, just as small letters lie above capitals, so
  // clearing that bit without a check for a to z would turn "{}" into "[]".
  EXPECT_EQ(UpperCase("abc XYZ 09 {}"), "ABC XYZ 09 {}");
  EXPECT_EQ(UpperCase("\x84\x94\x81z"), "\x84\x94\x81Z");  // code page 437 umlauts stay
}

// Positions count from 1, which leaves 0 for "not found". An empty pattern is found at 1 in "abc",
// but in an empty text even the empty pattern gives 0.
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
  // A count beyond the length gives the whole text, but a negative one throws instead of counting
  // as zero.
  EXPECT_THROW(FirstChars("ab", -1), ConsoleFailure);
  EXPECT_THROW(LastChars("ab", -1), ConsoleFailure);
}

// The width is a limit, not a target: at 52, the 27 characters up to "print", 5 for " ... " and 18
// for "Connection refused" make 50. With a width of 2 there is no room for the dots, so the text
// is simply cut.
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
    // A control code is shown as ^ and the byte with bit 0x40 flipped: 0x1b gives ^[ and 0x7f
    // gives ^?. A high byte that is not kept gets M- before what the byte less 0x80 would show, so
    // 0xc3 gives M-C and 0x9b gives M-^[.
    std::string shown;
  };
  const Case cases[] = {
      {.name = "plain", .bytes = "cd: /tmp/x", .utf8 = true, .shown = "cd: /tmp/x"},
      {.name = "osc 52", .bytes = "\x1b]52;c;aGk=\x07", .utf8 = true, .shown = "^[]52;c;aGk=^G"},
      {.name = "tab, line feed, nul, del",
       .bytes = std::string("\t\n\0\x7f", 4),
       .utf8 = true,
       .shown = "^I^J^@^?"},
      {.name = "utf-8 letters",
       .bytes = "\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80",
       .utf8 = true,
       .shown = "\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},
      {.name = "c1 csi in utf-8",
       .bytes = "\xc2\x9b"
                "2J",
       .utf8 = true,
       .shown = "M-BM-^[2J"},
      {.name = "raw c1 csi",
       .bytes = "\x9b"
                "2J",
       .utf8 = true,
       .shown = "M-^[2J"},
      {.name = "cut sequence", .bytes = "\xe2\x94", .utf8 = true, .shown = "M-bM-^T"},
      {.name = "overlong slash", .bytes = "\xc0\xaf", .utf8 = true, .shown = "M-@M-/"},
      {.name = "surrogate", .bytes = "\xed\xa0\x80", .utf8 = true, .shown = "M-mM- M-^@"},
      {.name = "not utf-8: every high byte", .bytes = "\xc3\xa9", .utf8 = false, .shown = "M-CM-)"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.bytes, c.utf8), c.shown) << c.name;
}

}  // namespace
}  // namespace dorvalis

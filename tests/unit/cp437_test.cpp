/*
 * Checks the conversion between UTF-8 text and cells, the single CP437 bytes that stand for one
 * character each. A table gives the cells expected for a text, a loop takes the bytes 1 to 255
 * through Cp437ToUtf8 and back, and the last test adds the folding to capitals for typed search
 * text. What has no cell becomes ?, and Utf8ToCells counts these through its second parameter.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

namespace dorvalis {
namespace {

TEST(Utf8ToCells, OneCellPerCharacter) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cells;
    // Counts the ? put in for characters: \xe2\x86, one character cut short, adds 1, while \xc0
    // and \xaf add 1 each.
    int unshown;
  } cases[] = {
      {.name = "ASCII as it is", .utf8 = "Menu 1\t{x}", .cells = "Menu 1\t{x}", .unshown = 0},
      {.name = "accents",
       .utf8 = "Caf\u00e9 M\u00fcller \u00c5",
       .cells = "Caf\x82 M\x81ller \x8f",
       .unshown = 0},
      {.name = "box and block glyphs",
       .utf8 = "\u250c\u2500\u2510\u2588",
       .cells = "\xda\xc4\xbf\xdb",
       .unshown = 0},
      {.name = "glyphs of control codes that a cell shows",
       .utf8 = "\u2192\u263a\u2302",
       .cells = "\x1a\x01\x7f",
       .unshown = 0},
      {.name = "glyphs of control codes that act show as ?",
       .utf8 = "\u2022\u25d9\u266a\u25b2",
       .cells = "????",
       .unshown = 4},
      {.name = "no glyph", .utf8 = "\u2605 \u20ac \U0001F600", .cells = "? ? ?", .unshown = 3},
      {.name = "not UTF-8: one ? per broken character",
       .utf8 = "a\xff"
               "b\xe2\x86"
               "c\xc3",
       .cells = "a?b?c?",
       .unshown = 3},
      {.name = "an overlong form is broken", .utf8 = "\xc0\xaf", .cells = "??", .unshown = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int unshown = 0;
    EXPECT_EQ(Utf8ToCells(c.utf8, &unshown), c.cells);
    EXPECT_EQ(unshown, c.unshown);
  }
}

TEST(Utf8ToCells, EveryGlyphComesBackAsItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    // The glyphs of these codes must not turn back into the byte: 7 gives a bullet, which returns
    // as ?. Their neighbours 8, 14 and 27 do come back.
    bool acts = byte == 7 || (byte >= 9 && byte <= 13) || (byte >= 28 && byte < 32);
    std::string cell(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCells(Cp437ToUtf8(cell)), acts ? "?" : cell) << byte;
  }
}

TEST(SearchCells, TypedTextFindsTheCellsOfEitherCase) {
  struct Case {
    const char* name;
    std::string typed;
    std::string upper;  // UpperCaseCells(Utf8ToCellsEitherCase(typed))
  } cases[] = {
      {.name = "ASCII", .typed = "abc XYZ 1", .upper = "ABC XYZ 1"},
      {.name = "letters the cells have in both cases",
       .typed = "\u00e9\u00c9\u00e7\u00fc\u00e4\u00e5\u00e6\u00f6\u00f1\u03c3\u03c6",
       .upper = "\x90\x90\x80\x9a\x8e\x8f\x92\x99\xa5\xe4\xe8"},
      {.name = "a capital the cells lack takes its small letter",
       .typed = "CR\u00c8ME \u00c0",
       .upper = "CR\x8aME \x85"},
      {.name = "a small letter without a capital stays",
       .typed = "\u00e8\u00df\u03c0",
       .upper = "\x8a\xe1\xe3"},
      {.name = "no cell in either case", .typed = "\u20ac\u0153", .upper = "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UpperCaseCells(Utf8ToCellsEitherCase(c.typed)), c.upper);
  }
}

}  // namespace
}  // namespace dorvalis

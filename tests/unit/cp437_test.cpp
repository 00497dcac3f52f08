#include "console/cp437.h"

#include <gtest/gtest.h>

namespace dorvalis {
namespace {

TEST(Utf8ToCells, OneCellPerCharacter) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cells;
    int unshown;
  } cases[] = {
      {"ASCII as it is", "Menu 1\t{x}", "Menu 1\t{x}", 0},
      {"accents", "Caf\u00e9 M\u00fcller \u00c5", "Caf\x82 M\x81ller \x8f", 0},
      {"box and block glyphs", "\u250c\u2500\u2510\u2588", "\xda\xc4\xbf\xdb", 0},
      {"glyphs of control codes that a cell shows", "\u2192\u263a\u2302", "\x1a\x01\x7f", 0},
      {"glyphs of control codes that act show as ?", "\u2022\u25d9\u266a\u25b2", "????", 4},
      {"no glyph", "\u2605 \u20ac \U0001F600", "? ? ?", 3},
      {"not UTF-8: one ? per broken character",
       "a\xff"
       "b\xe2\x86"
       "c\xc3",
       "a?b?c?", 3},
      {"an overlong form is broken", "\xc0\xaf", "??", 2},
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
    bool acts = byte == 7 || (byte >= 9 && byte <= 13) || (byte >= 28 && byte < 32);
    std::string cell(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCells(Cp437ToUtf8(cell)), acts ? "?" : cell) << byte;
  }
}

}  // namespace
}  // namespace dorvalis

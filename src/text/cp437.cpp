/*
 * Converts between UTF-8 and code page 437 cells, and upper-cases cells. Two glyph tables indexed
 * by byte give the way out to Unicode; the way back is a binary search in kGlyphs, a sorted
 * inverse built from those same tables at compile time. CellsOf does the decoding for both
 * Utf8ToCells variants, which differ only in the fallback to the other case. The two directions
 * are not exact inverses: bytes such as 7 or 10 have a glyph on the way out, but that glyph finds
 * no cell on the way back.
 */
#include "text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/utf8.h"

namespace dorvalis {

namespace {

// Glyphs of the control codes 0-31; 32-126 are ASCII.
constexpr std::array<char16_t, 32> kLow = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

// Glyphs of 128-255.
constexpr std::array<char16_t, 128> kHigh = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};

// The screen shows these control codes as glyphs; the others act (Cp437ToUnicode).
constexpr bool ShowsAsGlyph(int byte) {
  return byte != 0 && byte != 7 && !(byte >= 9 && byte <= 13) && byte < 28;
}

using GlyphOf = std::pair<char32_t, std::uint8_t>;

// Every glyph above ASCII that a cell can show, sorted by character.
constexpr auto kGlyphs = [] {
  // The size must match what the loops add: 128 high bytes, 21 control codes (1-6, 8 and 14-27)
  // and byte 127. One too small fails to compile; one too large leaves a {0, 0} pair that would
  // give character 0 a cell.
  std::array<GlyphOf, 128 + 21 + 1> glyphs{};
  std::size_t n = 0;
  for (int byte = 1; byte < 32; ++byte)
    if (ShowsAsGlyph(byte)) glyphs[n++] = {kLow[byte], static_cast<std::uint8_t>(byte)};
  glyphs[n++] = {U'\u2302', 127};
  for (int byte = 128; byte < 256; ++byte)
    glyphs[n++] = {kHigh[byte - 128], static_cast<std::uint8_t>(byte)};
  // CellOf searches by halves, so the pairs must be in character order, not the byte order they
  // were added in.
  std::sort(glyphs.begin(), glyphs.end());
  return glyphs;
}();

std::optional<std::uint8_t> CellOf(char32_t c) {
  // Byte 0 is in no pair, so {c, 0} sorts just before the pair of c and the search lands on it.
  // ASCII characters are not in the table and give nullopt.
  auto found = std::lower_bound(kGlyphs.begin(), kGlyphs.end(), GlyphOf{c, 0});
  if (found == kGlyphs.end() || found->first != c) return std::nullopt;
  return found->second;
}

// The capital and the small letter of the scripts that code page 437 draws on (Latin-1,
// Greek, and the florin); other characters are their own.
char32_t UnicodeUpper(char32_t c) {
  // The multiplication sign 0xD7 and division sign 0xF7 lie 0x20 apart like a letter pair, hence
  // the exclusion.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2))
    return c - 0x20;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c == 0xFF) return 0x178;
  if (c == 0x192) return 0x191;
  return c;
}
char32_t UnicodeLower(char32_t c) {
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2))
    return c + 0x20;
  if (c == 0x178) return 0xFF;
  if (c == 0x191) return 0x192;
  return c;
}

// Cells for UTF-8 text; either_case lets a character without a cell take its other case's.
std::string CellsOf(std::string_view text, int* unshown, bool either_case) {
  std::string cells;
  cells.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    // ASCII goes through unchanged, control codes included, since CellOf knows none of it.
    if (byte < 0x80) {
      cells += static_cast<char>(byte);
      ++i;
      continue;
    }
    std::optional<char32_t> c;
    i += DecodeUtf8(text.substr(i), &c);
    std::optional<std::uint8_t> cell = c ? CellOf(*c) : std::nullopt;
    // È (U+00C8) has no cell, but its small letter U+00E8 has 138. A final sigma fails here and
    // gets 228, the capital sigma, from the next line.
    if (!cell && c && either_case) cell = CellOf(UnicodeLower(*c));
    if (!cell && c && either_case) cell = CellOf(UnicodeUpper(*c));
    if (!cell && unshown) ++*unshown;
    cells += cell ? static_cast<char>(*cell) : '?';
  }
  return cells;
}

}  // namespace

// The test for 127 has to come before the one for ASCII, which would return it as a control code.
char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return U'\u2302';
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

// Control codes come out as their glyphs too: a line feed becomes U+25D9 and breaks no line.
std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Utf8ToCells(std::string_view text, int* unshown) {
  return CellsOf(text, unshown, false);
}

std::string Utf8ToCellsEitherCase(std::string_view text) {
  return CellsOf(text, nullptr, true);
}

std::string UpperCaseCells(std::string_view cells) {
  // Built on the first call and kept, so that each cell costs one lookup instead of a search.
  static const std::array<char, 256> kUpper = [] {
    std::array<char, 256> upper{};
    for (int byte = 0; byte < 256; ++byte) {
      upper[byte] = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
      if (byte < 128) continue;
      std::optional<std::uint8_t> capital =
          CellOf(UnicodeUpper(Cp437ToUnicode(static_cast<std::uint8_t>(byte))));
      // Without a cell for the capital the byte keeps itself: 130 (é) becomes 144 (É), while 152
      // (ÿ) stays.
      if (capital) upper[byte] = static_cast<char>(*capital);
    }
    return upper;
  }();
  std::string upper(cells);
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
  for (char& c : upper) c = kUpper[static_cast<unsigned char>(c)];
  return upper;
}

}  // namespace dorvalis

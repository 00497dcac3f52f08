#pragma once
// Code page 437, the character set of the screen model, as Unicode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvalis {

// The glyph of a code page 437 byte; 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);
// A UTF-8 text as screen cells, one per character: its code page 437 glyph where a cell
// can show one, else "?". Bytes that are not UTF-8 give one "?" per broken character.
// *unshown, when given, grows by the number of "?" that stand for something else.
std::string Utf8ToCells(std::string_view text, int* unshown = nullptr);
// The same, for a text typed to be searched for: a character that the cells have only in its
// other case (È, where code page 437 has è) takes that case's cell.
std::string Utf8ToCellsEitherCase(std::string_view text);
// Code page 437 bytes upper-cased: a-z, and the letters above 127 whose capital code page 437
// has as well (é as É, but è stays è).
std::string UpperCaseCells(std::string_view cells);
// A text of code page 437 bytes as UTF-8.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace dorvalis

#pragma once
// Code page 437, the character set of the screen model, as Unicode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvalis {

// The glyph of a code page 437 byte; 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte (128-255) of a character typed on the keyboard, if it has one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);
// A text of code page 437 bytes as UTF-8.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace dorvalis

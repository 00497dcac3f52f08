#pragma once
// Text operations shared by every module. Positions are 1-based.
#include <string>
#include <string_view>

namespace dorvalis {

// Turns a-z into A-Z and leaves every other byte as it is.
std::string UpperCase(std::string_view text);
// Position of the first exact occurrence of pattern in text, 0 if none; 0 for an empty
// text, 1 for an empty pattern in a non-empty text.
int FindText(std::string_view text, std::string_view pattern);
// A number as a sign place (blank or "-") and its digits.
std::string NumberText(long number);
// The first or last count characters; the whole text when count exceeds its length.
// A negative count raises ConsoleFailure.
std::string FirstChars(std::string_view text, long count);
std::string LastChars(std::string_view text, long count);
// The text as it fits in `width` characters: whole when it fits, else its first and its last
// words with " ... " between them, so that the cut falls between words. One side may be left
// with "..." alone; only when no whole word fits on either side is the cut made inside words.
std::string ElideMiddle(std::string_view text, std::size_t width);

// Bytes for the terminal with their control characters as visible text, so that none of
// them acts: C0 codes and DEL in caret form (^[, ^?), and, as cat -v shows them, bytes
// 128-255 that are not part of a printable UTF-8 character (all of them when utf8 is
// false) as M- and the byte below 128.
std::string VisibleText(std::string_view bytes, bool utf8);

}  // namespace dorvalis

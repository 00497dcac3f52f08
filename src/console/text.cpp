/*
 * Stateless string helpers that treat each char as one character; the two that take a count throw
 * on a negative one and return the whole text when it is too large.
 */
#include "console/text.h"

#include <algorithm>

#include "console/failure.h"

namespace dorvalis {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Positions count from 1, leaving 0 for not found. An empty pattern is found at 1, except in an
// empty text, which gives 0.
int FindText(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string NumberText(long number) {
  std::string text = number < 0 ? "-" : " ";
  // Built from the unsigned magnitude so that the smallest long has digits too.
  unsigned long magnitude =
      number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  return text + std::to_string(magnitude);
}

std::string FirstChars(std::string_view text, long count) {
  if (count < 0) throw ConsoleFailure("negative character count");
  return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string LastChars(std::string_view text, long count) {
  if (count < 0) throw ConsoleFailure("negative character count");
  // Capped first, since size() - n is unsigned and would wrap for a count beyond the length.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
  return std::string(text.substr(text.size() - n));
}

}  // namespace dorvalis

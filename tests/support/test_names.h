#pragma once
// Test names from free text (terminal types such as "xterm-256color", file names): gtest's
// names take letters, digits and '_' alone.
#include <cctype>
#include <string>

namespace dorvalis::testing {

inline std::string TestNameOf(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

}  // namespace dorvalis::testing

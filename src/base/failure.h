#pragma once
#include <stdexcept>
#include <string>

namespace dorvalis {

// A console operation that failed; met by the failure report in force.
class ConsoleFailure : public std::runtime_error {
 public:
  explicit ConsoleFailure(const std::string& what) : std::runtime_error(what) {}
};

// Ending the program unwinds to the caller of the program with its exit status.
struct ProgramEnd {
  int status = 0;
};

}  // namespace dorvalis

#pragma once
// What handing a printed listing to the print system came to: apart from the console
// interface, so that the print helper program builds without it.
#include <string>

namespace dorvalis {

struct PrintOutcome {
  bool printed = false;
  std::string cause;  // the print system's own words when not printed
};

}  // namespace dorvalis

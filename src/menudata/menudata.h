#pragma once
#include "state/program.h"

namespace dorvalis {

inline constexpr const char* MenuFileName = "dorvalis.dat";

// Reads the menu data file of the current directory into emptied tables and selects
// menu 1, item 1. A file that cannot be read raises ConsoleFailure with DataFileReport in
// force.
void LoadMenuData(Program& program);

// Clears the screen, says that the menu data file could not be read, and ends the program.
[[noreturn]] void DataFileReport(Program& program);

}  // namespace dorvalis

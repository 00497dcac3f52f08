#pragma once
// The printed listing (P) and the notice when it is not printed.
#include "state/program.h"

namespace dorvalis {

void PrintListing(Program& program);

}  // namespace dorvalis

#pragma once
// Title search (S, N) and the printed listing (P).
#include "state/program.h"

namespace dorvalis {

void StartSearch(Program& program);
void SearchNext(Program& program);
void PrintListing(Program& program);

}  // namespace dorvalis

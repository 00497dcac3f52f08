#pragma once
// Title search (S, N).
#include "state/program.h"

namespace dorvalis {

void StartSearch(Program& program);
void SearchNext(Program& program);

}  // namespace dorvalis

#pragma once
// Selection movement: the six movement keys.
#include "state/program.h"

namespace dorvalis {

void MoveUp(Program& program);
void MoveDown(Program& program);
void NextMenu(Program& program);
void PreviousMenu(Program& program);
void GoFirstItem(Program& program);
void GoLastItem(Program& program);

}  // namespace dorvalis

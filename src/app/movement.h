#pragma once
// Selection movement: the six movement keys and the page rule.
#include "app/program.h"

namespace dorvalis {

// The first item of the 15-item page that holds the item (0 counts as on page 1).
int PageTopFor(int item);

void MoveUp(Program& program);
void MoveDown(Program& program);
void NextMenu(Program& program);
void PreviousMenu(Program& program);
void GoFirstItem(Program& program);
void GoLastItem(Program& program);

}  // namespace dorvalis

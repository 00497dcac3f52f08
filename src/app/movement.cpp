/*
 * Moves the selection by updating the current menu, the current item and the top of the page
 * together, so that the page follows the item. Menus and items count from 1; the menus wrap round
 * at both ends, the items do not.
 */
#include "app/movement.h"

namespace dorvalis {

namespace {
bool SlotEmpty(const Program& program, int item) {
  return program.menus.ItemTitle[program.CurrentMenu][item].empty();
}
}  // namespace

void MoveUp(Program& program) {
  if (program.CurrentItem <= 1) return;
  --program.CurrentItem;
  if (program.CurrentItem % kPageSize == 0) program.PageTop = program.CurrentItem - kPageSize + 1;
}

void MoveDown(Program& program) {
  // Tested first, so that the slot after the last one is never looked up.
  if (program.CurrentItem == MaxItems) return;
  if (SlotEmpty(program, program.CurrentItem + 1)) return;
  ++program.CurrentItem;
  if (program.CurrentItem % kPageSize == 1) program.PageTop += kPageSize;  // 16, 31 or 46
}

void NextMenu(Program& program) {
  ++program.CurrentMenu;
  program.CurrentItem = 1;
  program.PageTop = 1;
  if (program.CurrentMenu > program.menus.MenuCount) program.CurrentMenu = 1;
}

void PreviousMenu(Program& program) {
  --program.CurrentMenu;
  program.CurrentItem = 1;
  program.PageTop = 1;
  if (program.CurrentMenu < 1) program.CurrentMenu = program.menus.MenuCount;
}

void GoFirstItem(Program& program) {
  program.CurrentItem = 1;
  program.PageTop = 1;
}

// Scans every slot, so an empty one in between does not end the search. A menu without items gives
// 0.
void GoLastItem(Program& program) {
  int candidate = 0;
  for (int item = 1; item <= MaxItems; ++item)
    if (!SlotEmpty(program, item)) candidate = item;
  program.CurrentItem = candidate;
  program.PageTop = PageTopFor(candidate);
}

}  // namespace dorvalis

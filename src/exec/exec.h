#pragma once
// Carrying out an item's command line:
//   [Drive:Path\] Filename.Ext [Parameters] [>Message] [<]
// or the keywords {COMMENT} (nothing) and {REREAD} (load the menu data file again).
#include "state/program.h"

namespace dorvalis {

void RunItemCommand(Program& program);

// Clears the screen, shows the selected item's command line as stored with the format it
// should have, and ends the program.
[[noreturn]] void InvalidCommandReport(Program& program);

}  // namespace dorvalis

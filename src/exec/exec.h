#pragma once
// Carrying out an item's command line:
//   [Drive:Path\] Filename.Ext [Parameters] [>Message] [<]
// or the keywords {COMMENT} (nothing) and {REREAD} (load the menu data file again).
#include <string>
#include <string_view>

#include "state/program.h"

namespace dorvalis {

void RunItemCommand(Program& program);

// A parameter reply as one argument for a POSIX shell: single-quoted whole, blanks
// included, so that none of its characters acts in the shell; nothing for an empty reply.
std::string ReplyAsArgument(std::string_view reply);

// Clears the screen, shows the selected item's command line as stored with the format it
// should have, and ends the program.
[[noreturn]] void InvalidCommandReport(Program& program);

}  // namespace dorvalis

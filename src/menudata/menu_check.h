#pragma once
// The menu file check: the file read by the loader, and what the program would make of it
// said line by line.
#include <memory>
#include <string>

#include "console/menu_viewer.h"
#include "text/text_file.h"

namespace dorvalis {

struct MenuFileCheck {
  std::string report;  // lines for standard output
  int status =
      0;  // 0 when it loads and loses nothing; 1 when data is lost or it would end the program
};

// For whom the file is read: the viewer that its "#@only" lines show menus to (none: no one,
// whom every such line hides from), and what the machine knows of the names they give (none:
// not asked). named: the report says for whom even when the file has no "#@only" line.
struct CheckedFor {
  MenuViewerLookup* viewer = nullptr;
  AccountNames* names = nullptr;
  bool named = false;
};

// Reads the file as the program would and reports, under its name: its kind (line ends,
// characters), for whom when it has "#@only" lines and what they hide, each menu with its
// number of items, and one "NAME:LINE: error: ..." or "NAME:LINE: warning: ..." per finding;
// errors lose data or end the program. Restricted, a file that the restricted mode would
// refuse is an error too, with the program's cause.
MenuFileCheck CheckMenuFile(std::unique_ptr<ByteSource> source, const std::string& name,
                            bool restricted = false, const CheckedFor& checked_for = {});

// Reads the files as the program would, one after the other into the same menus, and reports
// each file's kind, each menu with its number of items (and, with drop-in files, how many
// each file gave it), and each file's findings under its name; then the sum for the whole.
// Status 1 when the whole has an error.
MenuFileCheck CheckMenuFiles(MenuFilesToCheck whole, bool restricted = false,
                             const CheckedFor& checked_for = {});

// The report on a file that cannot be opened, for the system's reason why.
MenuFileCheck UnreadableMenuFile(const std::string& name, const std::string& why);

}  // namespace dorvalis

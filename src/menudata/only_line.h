#pragma once
// The "#@only" lines of a Linux menu file: a comment to a reader that does not know them,
// and to this one the conditions on who sees the menu line or item title right after it.
//   #@only group=ops,wheel user=alice host=kiosk-*
// Each kind named must hold; the names of one kind are alternatives; a host name is a shell
// pattern. A word that is no KIND=NAMES of a known kind holds for no one.
#include <string_view>
#include <vector>

#include "console/menu_viewer.h"

namespace dorvalis {

struct OnlyLine {
  // Views into the line.
  std::vector<std::string_view> users, groups, hosts;
  std::vector<std::string_view> unreadable;  // words of no known kind, or with no name
  bool no_condition = false;                 // "#@only" and nothing after it

  bool Holds(const MenuViewer& viewer) const;
};

// Whether the line is an "#@only" line: those six characters, then a blank or the end.
bool IsOnlyLine(std::string_view line);

OnlyLine ParseOnlyLine(std::string_view line);

}  // namespace dorvalis

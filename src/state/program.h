#pragma once
// The one program state: the menu tables, the selection and the texts, created at start-up
// and alive for the whole run. Tests create a fresh one per case.
//
// The PascalCase names (CurrentMenu, PageTop, KeyPressed, MenuTitle, MaxItems, ...) are the
// documented names of the program's state and constants; everything else follows one style:
// snake_case members and locals, PascalCase functions, kName constants.
#include <array>
#include <memory>
#include <string>

#include "console/console.h"
#include "state/layout.h"
#include "state/menu_tables.h"
#include "state/settings.h"

namespace dorvalis {

// What the screen last drew (screen/drawn.h): the screen's own, kept here as the one state.
struct DrawnScreen;

// The report that ends the program when a console operation fails.
enum class FailureReport { kDataFile, kInvalidCommand };

struct Program {
  explicit Program(Console& screen_and_world, const Settings& chosen = {})
      : console(screen_and_world), settings(chosen) {}

  Console& console;
  Settings settings;  // as the command line and the environment chose them
  MenuTables menus;
  // The colours 0-15 that start-up sets from the settings (14, 1 and 12 unless chosen) and
  // nothing changes after: normal text is ForeColour on BackColour, a highlight BackColour
  // on ForeColour, accent text AccentColour on BackColour.
  int ForeColour = 14;
  int BackColour = 1;
  int AccentColour = 12;
  int CurrentMenu = 1;     // 1 to MenuCount; 0 only when MenuCount is 0
  int CurrentItem = 1;     // 1 to 60; 0 only after End in a menu without items
  int PageTop = 1;         // 1, 16, 31 or 46: always PageTopFor(CurrentItem)
  std::string SearchText;  // the last search entry, upper-cased
  KeyString KeyPressed;    // the key being dispatched
  FailureReport ReportInForce = FailureReport::kDataFile;
  // Y at the quit question: the main loop returns. The quit throws nothing, as the first
  // exception of the static program sorts its whole unwind table (5 million instructions).
  bool quit_confirmed = false;
  // The frame and rows 7-21 as they were last written: what still shows the same is not
  // written again, so that a key costs the rows it changes. Made by the first redraw.
  std::shared_ptr<DrawnScreen> drawn;
};

}  // namespace dorvalis

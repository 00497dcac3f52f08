#include "menudata/menudata.h"

#include <utility>

namespace dorvalis {

namespace {

// Stores an item title line and reads its command line, or drops the line past item 60.
void StoreItem(Program& program, std::string title_line, int item_counter) {
  if (item_counter > MaxItems) return;
  MenuTables& menus = program.menus;
  int menu = menus.MenuCount;
  if (title_line.size() > MaxTitleLength) title_line.resize(MaxTitleLength);
  menus.ItemTitle[menu][item_counter] = std::move(title_line);
  menus.ItemCommand[menu][item_counter] = program.console.ReadTextLine();
}

}  // namespace

void LoadMenuData(Program& program) {
  program.CurrentMenu = 1;
  program.CurrentItem = 1;
  program.PageTop = 1;
  program.ReportInForce = FailureReport::kDataFile;

  Console& console = program.console;
  MenuTables& menus = program.menus;
  // The tables hold exactly what the file says: nothing of an earlier file survives. Emptied
  // in place, as a fresh table would be 50 KiB more of stack for the whole run.
  for (std::string& title : menus.MenuTitle) title.clear();
  for (auto* table : {&menus.ItemTitle, &menus.ItemCommand})
    for (auto& menu : *table)
      for (std::string& text : menu) text.clear();
  menus.MenuCount = 0;
  int item_counter = 0;  // item title lines since the last menu line; counts past 60
  console.OpenTextFile(MenuFileName);
  do {
    std::string line = console.ReadTextLine();
    if (line.empty()) continue;
    if (line.front() == '-') {
      if (menus.MenuCount == MaxMenus) break;
      menus.MenuTitle[++menus.MenuCount] = line.substr(1);
      item_counter = 0;
    } else {
      StoreItem(program, std::move(line), ++item_counter);
    }
  } while (!console.AtEndOfFile());
  console.CloseTextFile();
}

void DataFileReport(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  console.MoveCursor(24, 1);
  for (const char* line :
       {"Error in DORVALIS.DAT.", "Make sure it is in the same directory as DORVALIS.EXE.",
        "Program terminated."}) {
    console.PutText(line);
    console.NewLine();
  }
  console.NewLine();
  console.EndProgram(1);
}

}  // namespace dorvalis

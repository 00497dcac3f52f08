// The menu loader on arbitrary bytes: no crash, and a successful load leaves tables of at
// most 12 menus of at most 60 items, titles of at most 74 characters, lines of at most 255,
// and each menu's titles in one run from item 1.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/scripted_console.h"
#include "menudata/menudata.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckTables(const dorvalis::MenuTables& menus) {
  using dorvalis::MaxItems;
  Check(menus.MenuCount >= 0 && menus.MenuCount <= dorvalis::MaxMenus);
  for (int menu = 0; menu <= dorvalis::MaxMenus; ++menu) {
    Check(menus.MenuTitle[menu].size() <= 254);
    Check(menus.ItemTitle[menu][0].empty() && menus.ItemCommand[menu][0].empty());
    bool run_ended = false;
    for (int item = 1; item <= MaxItems; ++item) {
      const std::string& title = menus.ItemTitle[menu][item];
      Check(title.size() <= dorvalis::MaxTitleLength);
      Check(menus.ItemCommand[menu][item].size() <= 255);
      if (title.empty()) run_ended = true;
      Check(!(run_ended && !title.empty()));
      if (menu > menus.MenuCount) Check(title.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dorvalis::ScriptedConsole console;
  console.files["dorvalis.dat"] = std::string(reinterpret_cast<const char*>(data), size);
  dorvalis::Program program(console);
  try {
    dorvalis::LoadMenuData(program);
  } catch (const dorvalis::ConsoleFailure&) {
    return 0;
  }
  CheckTables(program.menus);
  Check(program.CurrentMenu == 1 && program.CurrentItem == 1 && program.PageTop == 1);
  return 0;
}

// The programs the bench runs and the menus they show: Dorvalis on 12 menus of 60 items, the
// peers on the same 60 items.
#include <sstream>

#include "bench.h"

namespace bench {

std::string ItemTitle(int menu, int item) {
  static const char* const kWords[] = {"Editor",   "Mail",    "Backup", "Compiler",
                                       "Calendar", "Printer", "Disk",   "Network"};
  char text[80];
  std::snprintf(text, sizeof text, "%s %d of menu %d", kWords[(menu + item) % 8], item, menu);
  return text;
}

std::string MenuFile(int menus, int items) {
  std::string text;
  for (int m = 1; m <= menus; ++m) {
    text += "-Menu " + std::to_string(m) + "\r\n";
    for (int i = 1; i <= items; ++i) text += ItemTitle(m, i) + "\r\n{COMMENT}\r\n";
  }
  return text;
}

std::string PdmenuFile(int items) {
  std::string text = "menu:main:Menu 1:Choose a program\n";
  for (int i = 1; i <= items; ++i) text += "exec:" + ItemTitle(1, i) + "::true\n";
  return text;
}

const Done kDorvalisFrame = [](std::string_view t) { return Has(t, "<ESC>=QUIT"); };

Program Dorvalis(const std::string& directory) {
  Program p;
  p.name = "Dorvalis";
  p.argv = {options.dorvalis};
  p.directory = directory;
  p.frame_done = kDorvalisFrame;
  p.own = true;
  p.quit_ok = "Y";
  return p;
}

Program Peer(const std::string& name, int items) {
  Program p;
  p.name = name;
  // dialog grows the list to fill a taller box: 21 rows give it the same 15-row list.
  p.argv = {name, "--menu", "Choose a program", name == "dialog" ? "21" : "25", "80", "15"};
  for (int i = 1; i <= items; ++i) {
    p.argv.push_back(std::to_string(i));
    p.argv.push_back(ItemTitle(1, i));
  }
  std::string last = ItemTitle(1, std::min(items, 15));
  p.frame_done = [last](std::string_view t) { return Has(t, last) && Has(t, "Cancel"); };
  return p;
}

// pdmenu sizes its window itself; its frame is the first item and then the quiet.
Program PdmenuProgram(const std::string& menu_file) {
  Program p;
  p.name = "pdmenu";
  p.argv = {"pdmenu", menu_file};
  std::string first = ItemTitle(1, 1);
  // Colours inside the title (the hotkey's, the selection's) do not hide it.
  p.frame_done = [first](std::string_view t) { return Has(Shown(t), first); };
  return p;
}

bool Installed(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace bench

#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "state/program.h"
#include "text/text_file.h"

namespace dorvalis {

inline constexpr const char* MenuFileName = "dorvalis.dat";

// Where a load found what it stored and what it left out, for the menu file check. Line
// numbers count from 1; 0 means none.
struct LoadTrace {
  // The lines dropped after a menu's 60th item, up to the next menu line.
  struct Dropped {
    int menu = 0;
    int first_line = 0;
    int last_line = 0;
    int lines = 0;
  };

  std::array<int, MaxMenus + 1> menu_line{};
  std::array<std::array<int, MaxItems + 1>, MaxMenus + 1> title_line{};
  std::array<std::array<int, MaxItems + 1>, MaxMenus + 1> command_line{};
  // In characters (cells), before the cut to 74.
  std::array<std::array<std::size_t, MaxItems + 1>, MaxMenus + 1> title_length{};
  std::vector<Dropped> dropped;
  bool no_line = false;             // the file holds no line at all
  int ignored_menu_line = 0;        // a 13th menu line: the load ends there
  std::string ignored_menu_title;   // its text after the "-", as in the file
  int title_without_command = 0;    // an item title as the last line
  std::vector<int> long_lines;      // lines of more than 255 bytes
  std::vector<int> dos_line_feeds;  // lines of a DOS file that hold line feeds
  std::vector<int> unshown_titles;  // title lines with characters shown as "?"
};

// Reads the lines of the reader into emptied tables, the titles as screen cells. When the
// file cannot be read whole it raises ConsoleFailure, whose text names the cause and the
// file by `name`. The trace, when given, is filled as well.
void LoadMenuTables(TextFileReader& reader, MenuTables& menus, std::string_view name,
                    LoadTrace* trace = nullptr);

// Reads the menu data file of the current directory into emptied tables and selects
// menu 1, item 1. A file that cannot be read raises ConsoleFailure with DataFileReport in
// force. A file that changes while it is read (an editor writing it in place) is read
// again, a few times, before what was read counts.
void LoadMenuData(Program& program);

// {REREAD}: the screen cleared and the file loaded again as LoadMenuData does, except that
// a file the restricted mode refuses leaves the menus, the selection and the screen as they
// are: false, with the cause.
bool ReloadMenuData(Program& program, std::string* refusal);

// Clears the screen, says that the menu data file could not be read, and ends the program.
[[noreturn]] void DataFileReport(Program& program);

}  // namespace dorvalis

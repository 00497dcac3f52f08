#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/menu_viewer.h"
#include "state/program.h"
#include "text/text_file.h"

namespace dorvalis {

inline constexpr const char* MenuFileName = "dorvalis.dat";

// The lines of one kind of finding: the first few of them, then only how many more there
// are and where, so that what a check keeps of a file does not grow with the file.
class SomeLines {
 public:
  static constexpr std::size_t kKept = 10;

  // Notes a line once, though the pieces of a long line share its number.
  void Note(int line) {
    if (last_ == line) return;
    if (kept_ < kKept)
      first_[kept_++] = line;
    else if (more_++ == 0)
      first_more_ = line;
    last_ = line;
  }
  std::span<const int> First() const { return {first_.data(), kept_}; }
  long More() const { return more_; }  // the lines noted after the first kKept
  int FirstMore() const { return first_more_; }
  int Last() const { return last_; }

 private:
  std::array<int, kKept> first_{};
  std::size_t kept_ = 0;
  long more_ = 0;
  int first_more_ = 0;
  int last_ = 0;
};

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

  // What the files read before this one left: the menus, and the items of each menu.
  int menus_before = 0;
  std::array<int, MaxMenus + 1> items_before{};

  // For the menus and items this file gave (a drop-in's menu line that adds to an earlier
  // file's menu is that menu's here).
  std::array<int, MaxMenus + 1> menu_line{};
  std::array<std::array<int, MaxItems + 1>, MaxMenus + 1> title_line{};
  std::array<std::array<int, MaxItems + 1>, MaxMenus + 1> command_line{};
  // In characters (cells), before the cut to 74.
  std::array<std::array<std::size_t, MaxItems + 1>, MaxMenus + 1> title_length{};
  // An item title is stored cut to the bytes that its first 74 characters can take: of one
  // cut so, its whole length in bytes and in UTF-8 characters, and whether the part cut
  // off holds characters shown as "?" (bytes 0: not cut).
  struct CutTitle {
    std::uint8_t bytes = 0;
    std::uint8_t characters = 0;
    bool unshown = false;
  };
  std::array<std::array<CutTitle, MaxItems + 1>, MaxMenus + 1> cut_titles{};
  std::vector<Dropped> dropped;
  bool no_line = false;                      // the file holds no line at all
  int ignored_menu_line = 0;                 // a 13th menu line: the load ends there
  std::string ignored_menu_title;            // its text after the "-", as in the file
  int title_without_command = 0;             // an item title as the last line
  SomeLines long_lines;                      // lines of more than 255 bytes
  SomeLines dos_line_feeds;                  // lines of a DOS file that hold line feeds
  SomeLines unshown_titles;                  // title lines with characters shown as "?"
  std::string hidden_title_without_command;  // when that title is hidden: as in the file
  // "#@only" lines: each as it is read (in the reader's buffer until the next line), and
  // the lines of those before neither a menu line nor an item title.
  std::function<void(int line, std::string_view text)> only_line;
  // When given, each stored item's command line as it is read (in the reader's buffer until
  // the next line), which is then not stored: its slot stays empty, so that a check of a
  // file need not hold every command line.
  std::function<void(int menu, int item, int line, std::string_view command)> command_line_read;
  SomeLines only_before_nothing;
  int hidden_menus = 0;   // menus hidden from the viewer, their items with them
  long hidden_items = 0;  // items of shown menus hidden from the viewer
};

// Reads the lines of the reader into emptied tables, the titles as screen cells. A menu or
// item that an "#@only" line hides from the viewer is read past and stored nowhere, so it
// counts in no limit; the viewer is asked for only then. When the file cannot be read whole
// it raises ConsoleFailure, whose text names the cause and the file by `name`. The trace,
// when given, is filled as well, and then an empty file or a last title without its command
// line, which it notes, raises nothing: only a failure to read the bytes does.
void LoadMenuTables(TextFileReader& reader, MenuTables& menus, std::string_view name,
                    MenuViewerLookup& viewer, LoadTrace* trace = nullptr);

// Reads the lines of a drop-in file into the tables after what the files before it left.
// A menu line whose title is already a menu's adds the items after it to that menu, any
// other starts a new one; the item lines before its first menu line go to menu 0. Failures
// and the trace as LoadMenuTables.
void AddMenuTables(TextFileReader& reader, MenuTables& menus, std::string_view name,
                   MenuViewerLookup& viewer, LoadTrace* trace = nullptr);

// Reads the menu data file of the current directory into emptied tables, then the drop-in
// files of its folder dorvalis.d in byte order of their names, and selects menu 1, item 1.
// A file that cannot be read raises ConsoleFailure with DataFileReport in force, its text
// naming the file. A file that changes while it is read (an editor writing it in place)
// has the whole read again, a few times, before what was read counts.
void LoadMenuData(Program& program);

// {REREAD}: the screen cleared and the files loaded again as LoadMenuData does, except that
// a file or drop-in folder that the restricted mode refuses leaves the menus, the selection
// and the screen as they are: false, with the cause.
bool ReloadMenuData(Program& program, std::string* refusal);

// Clears the screen, says that the menu data file could not be read, and ends the program.
[[noreturn]] void DataFileReport(Program& program);

}  // namespace dorvalis

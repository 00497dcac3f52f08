#include "menudata/menudata.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "menudata/only_line.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace dorvalis {

namespace {

// How the reading of the lines ended.
enum class LoadEnd { kComplete, kNoLine, kTitleWithoutCommand };

// The items of a menu: they stand in one run from item 1.
int ItemCount(const MenuTables& menus, int menu) {
  int count = 0;
  while (count < MaxItems && !menus.ItemTitle[menu][count + 1].empty()) ++count;
  return count;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0; });
}

// The bytes that the first 74 characters of a title take, read as code page 437 (a byte a
// character) or as UTF-8, whichever is more: the rest is cut either way once the file's
// character set is known, so only they are kept.
std::size_t KeptTitleBytes(std::string_view title) {
  if (title.size() <= kMaxTitleLength) return title.size();
  std::size_t at = 0;
  for (std::size_t characters = 0; characters < kMaxTitleLength && at < title.size();
       ++characters) {
    if (static_cast<unsigned char>(title[at]) < 0x80) {
      ++at;
      continue;
    }
    std::optional<char32_t> c;
    at += DecodeUtf8(title.substr(at), &c);
  }
  return at;
}

bool IsValidUtf8(std::string_view text) {
  Utf8Scan scan;
  scan.Feed(text.data(), text.size());
  return scan.Valid();
}

// One file's load: its lines, read from the top, into the tables. The menu file fills
// emptied tables; a drop-in file adds to what the files before it left there.
class Loader {
 public:
  Loader(TextFileReader& reader, MenuTables& menus, MenuViewerLookup& viewer, LoadTrace* trace,
         bool drop_in)
      : reader_(reader), menus_(menus), viewer_(viewer), trace_(trace), drop_in_(drop_in) {
    // A drop-in's items before its first menu line go with the menu file's own such items.
    item_counter_ = ItemCount(menus, 0);
    menus_before_ = menus.MenuCount;
    for (int menu = 0; menu <= MaxMenus; ++menu) items_before_[menu] = ItemCount(menus, menu);
    if (trace_) {
      trace_->menus_before = menus_before_;
      trace_->items_before = items_before_;
    }
  }

  LoadEnd ReadLines();
  // Turns the titles into cells and cuts item titles to 74 of them.
  void FinishTitles(bool utf8);
  // The item title that the file ends with, as UTF-8.
  std::string LastTitle() const {
    if (!last_title_hidden_) return Cp437ToUtf8(menus_.ItemTitle[current_menu_][item_counter_]);
    return reader_.Kind().Utf8() ? hidden_title_ : Cp437ToUtf8(hidden_title_);
  }
  int LastTitleLine() const { return last_title_line_; }

 private:
  // The next line, as it stands in the reader's buffer until the next read.
  std::string_view ReadLine();
  // Whether the line is a comment: one that begins with "#" in a Linux file.
  bool IsComment(std::string_view line) const;
  // Whether the line just read is a comment; if so, the rest of a long one is read past. An
  // "#@only" line is taken for the line after it where a title may stand, and otherwise
  // stands before neither a menu nor an item.
  bool SkipComment(std::string_view line, bool title_position);
  void TakeOnlyLine(std::string_view line);
  // Whether the "#@only" lines right before this line hide it; they apply to no other.
  bool HiddenByOnlyLines();
  void OnlyLinesBeforeNothing();
  // The next line that is not a comment; false at the end of the file.
  bool ReadLineAfterComments(std::string_view* line);
  // A menu line: a new menu, or in a drop-in the menu of that title if there is one. False
  // for a 13th menu, which is not stored.
  bool StartMenu(std::string_view line);
  // The menu whose title the title line of this drop-in gives, 0 for none.
  int MenuTitled(std::string_view title) const;
  void HideMenu(std::string_view line);
  // Stores an item title line and reads its command line, or drops the line past item 60.
  // A hidden item is read the same way and not stored; it does not count.
  LoadEnd StoreItem(std::string_view title_line, bool hidden);
  void TraceDropped();
  void TraceLine(std::string_view line);  // a line that was cut or holds a line feed
  // A UTF-8 title as cells; `line` is where it stands, for the trace, which notes it when
  // it or its part cut off before (unshown_cut) has characters shown as "?".
  std::string TitleCells(std::string_view title, int line, bool unshown_cut = false);
  // Of an item title cut before it is stored: what the trace says of it as a whole.
  void TraceCutTitle(int menu, int item, std::string_view title, std::size_t kept);

  TextFileReader& reader_;
  MenuTables& menus_;
  MenuViewerLookup& viewer_;
  LoadTrace* trace_;
  const bool drop_in_;
  int current_menu_ = 0;  // where item lines go: menu 0 before the file's first menu line
  int item_counter_ = 0;  // item title lines of the current menu; counts past 60
  int last_title_line_ = 0;
  // What the files before this one left: only what this one adds is turned into cells here.
  int menus_before_ = 0;
  std::array<int, MaxMenus + 1> items_before_{};
  bool last_title_hidden_ = false;
  std::string hidden_title_;  // the last hidden item's title, for a failure
  // "#@only" lines just read: whether they hide what follows, and the first one's line.
  bool only_hides_ = false;
  int only_line_ = 0;
  bool in_hidden_menu_ = false;     // the items since the last menu line are hidden with it
  bool hidden_menu_shown_ = false;  // a drop-in's hidden line of a menu that others show
};

[[gnu::always_inline]] inline std::string_view Loader::ReadLine() {
  std::string_view line = reader_.ReadTextLine();
  if (trace_ && (reader_.LineWasCut() || reader_.LineHeldLineFeed())) TraceLine(line);
  return line;
}

void Loader::TraceLine(std::string_view line) {
  int number = reader_.LineNumber();
  // A long comment loses nothing.
  if (reader_.LineWasCut() && !IsComment(line)) trace_->long_lines.Note(number);
  if (reader_.LineHeldLineFeed()) trace_->dos_line_feeds.Note(number);
}

// In a Linux file (its first line end an LF) a line that begins with "#" is a comment; a
// DOS file keeps the old rules, where it is an item title.
bool Loader::IsComment(std::string_view line) const {
  return !line.empty() && line.front() == '#' && reader_.Kind().line_ends == LineEnds::kLinux;
}

bool Loader::SkipComment(std::string_view line, bool title_position) {
  if (!IsComment(line)) return false;
  const bool only = IsOnlyLine(line);
  if (only && title_position) {
    TakeOnlyLine(line);
  } else {
    if (only_line_ != 0) OnlyLinesBeforeNothing();
    if (only) {  // between an item title and its command line
      TakeOnlyLine(line);
      OnlyLinesBeforeNothing();
    }
  }
  while (reader_.LineWasCut() && !reader_.AtEndOfFile()) reader_.ReadTextLine();
  return true;
}

// Several in a row all hold.
void Loader::TakeOnlyLine(std::string_view line) {
  const int number = reader_.LineNumber();
  if (trace_ && trace_->only_line) trace_->only_line(number, line);
  if (only_line_ == 0) only_line_ = number;
  if (!only_hides_) only_hides_ = !ParseOnlyLine(line).Holds(viewer_.Viewer());
}

void Loader::OnlyLinesBeforeNothing() {
  if (trace_) trace_->only_before_nothing.Note(only_line_);
  only_line_ = 0;
  only_hides_ = false;
}

bool Loader::HiddenByOnlyLines() {
  const bool hidden = only_hides_;
  only_line_ = 0;
  only_hides_ = false;
  return hidden;
}

bool Loader::ReadLineAfterComments(std::string_view* line) {
  while (!reader_.AtEndOfFile()) {
    *line = ReadLine();
    if (!SkipComment(*line, false)) return true;
  }
  return false;
}

LoadEnd Loader::ReadLines() {
  if (reader_.AtEndOfFile()) {
    if (trace_) trace_->no_line = true;
    return LoadEnd::kNoLine;
  }
  do {
    std::string_view line = ReadLine();
    if (SkipComment(line, true)) continue;
    if (line.empty()) {
      if (only_line_ != 0) OnlyLinesBeforeNothing();
      continue;
    }
    const bool hidden = only_line_ != 0 && HiddenByOnlyLines();
    if (line.front() != '-') {
      if (StoreItem(line, hidden) == LoadEnd::kTitleWithoutCommand)
        return LoadEnd::kTitleWithoutCommand;
      continue;
    }
    if (hidden) {
      HideMenu(line);
      continue;
    }
    if (!StartMenu(line)) {
      if (trace_) {
        trace_->ignored_menu_line = reader_.LineNumber();
        trace_->ignored_menu_title = line.substr(1);
      }
      break;
    }
  } while (!reader_.AtEndOfFile());
  if (only_line_ != 0) OnlyLinesBeforeNothing();  // the end of the file
  return LoadEnd::kComplete;
}

bool Loader::StartMenu(std::string_view line) {
  const std::string_view title = line.substr(1);
  if (int menu = drop_in_ ? MenuTitled(title) : 0; menu > 0) {
    current_menu_ = menu;
    item_counter_ = ItemCount(menus_, menu);
  } else if (menus_.MenuCount == MaxMenus) {
    return false;
  } else {
    current_menu_ = ++menus_.MenuCount;
    menus_.Set(menus_.MenuTitle[current_menu_], title);
    item_counter_ = 0;
  }
  if (trace_) trace_->menu_line[current_menu_] = reader_.LineNumber();
  in_hidden_menu_ = false;
  return true;
}

// Its lines are read as a shown menu's are (in a drop-in, as those of the menu it names), so
// that the file means the same to every reader; only nothing is stored.
void Loader::HideMenu(std::string_view line) {
  const int menu = drop_in_ ? MenuTitled(line.substr(1)) : 0;
  if (trace_ && menu == 0) ++trace_->hidden_menus;
  item_counter_ = menu > 0 ? ItemCount(menus_, menu) : 0;
  in_hidden_menu_ = true;
  hidden_menu_shown_ = menu > 0;
}

// Titles are compared as the screen shows them. The earlier files' titles are cells
// already; this file's are its bytes until it has been read, when its character set is
// known. Until then a title that is valid UTF-8, in a file valid so far, counts as UTF-8.
int Loader::MenuTitled(std::string_view title) const {
  std::string cells;
  if (!IsAscii(title)) {
    const TextFileKind kind = reader_.Kind();
    if (kind.byte_order_mark || (kind.valid_utf8 && IsValidUtf8(title))) cells = Utf8ToCells(title);
  }
  for (int menu = 1; menu <= menus_.MenuCount; ++menu) {
    const bool earlier_file = menu <= menus_before_;
    std::string_view wanted = earlier_file && !cells.empty() ? std::string_view(cells) : title;
    if (menus_.MenuTitle[menu] == wanted) return menu;
  }
  return 0;
}

LoadEnd Loader::StoreItem(std::string_view title_line, bool hidden) {
  // Past the 60th, every line up to the next menu line is dropped, a hidden one too.
  if (!hidden || item_counter_ > MaxItems) ++item_counter_;
  if (item_counter_ > MaxItems) {
    if (trace_ && !in_hidden_menu_) TraceDropped();
    return LoadEnd::kComplete;
  }
  const int menu = current_menu_;
  last_title_line_ = reader_.LineNumber();
  last_title_hidden_ = hidden || in_hidden_menu_;
  if (last_title_hidden_) {
    hidden_title_ = title_line;  // the reader's buffer holds it only until the next line
    if (trace_ && (!in_hidden_menu_ || hidden_menu_shown_)) ++trace_->hidden_items;
  } else {
    // Titles are cut in characters, which the file's character set, known once it has been
    // read, decides: until then, what either reading keeps.
    const std::size_t kept = KeptTitleBytes(title_line);
    menus_.Set(menus_.ItemTitle[menu][item_counter_], title_line.substr(0, kept));
    if (trace_) {
      trace_->title_line[menu][item_counter_] = last_title_line_;
      if (kept < title_line.size()) TraceCutTitle(menu, item_counter_, title_line, kept);
    }
  }
  std::string_view command;
  if (!ReadLineAfterComments(&command)) {
    if (trace_) {
      trace_->title_without_command = last_title_line_;
      if (last_title_hidden_) trace_->hidden_title_without_command = hidden_title_;
    }
    return LoadEnd::kTitleWithoutCommand;
  }
  if (last_title_hidden_) return LoadEnd::kComplete;
  if (!trace_) {
    menus_.Set(menus_.ItemCommand[menu][item_counter_], command);
    return LoadEnd::kComplete;
  }
  const int line = reader_.LineNumber();
  trace_->command_line[menu][item_counter_] = line;
  if (trace_->command_line_read)
    trace_->command_line_read(menu, item_counter_, line, command);
  else
    menus_.Set(menus_.ItemCommand[menu][item_counter_], command);
  return LoadEnd::kComplete;
}

void Loader::TraceDropped() {
  int line = reader_.LineNumber();
  if (item_counter_ == MaxItems + 1) trace_->dropped.push_back({current_menu_, line, line, 0});
  LoadTrace::Dropped& dropped = trace_->dropped.back();
  dropped.last_line = line;
  ++dropped.lines;
}

std::string Loader::TitleCells(std::string_view title, int line, bool unshown_cut) {
  int unshown = 0;
  std::string cells = Utf8ToCells(title, &unshown);
  if ((unshown > 0 || unshown_cut) && trace_) trace_->unshown_titles.Note(line);
  return cells;
}

void Loader::TraceCutTitle(int menu, int item, std::string_view title, std::size_t kept) {
  int unshown = 0;
  const std::size_t rest = Utf8ToCells(title.substr(kept), &unshown).size();
  trace_->cut_titles[menu][item] = {.bytes = static_cast<std::uint8_t>(title.size()),
                                    .characters = static_cast<std::uint8_t>(kMaxTitleLength + rest),
                                    .unshown = unshown > 0};
}

void Loader::FinishTitles(bool utf8) {
  for (int menu = 0; menu <= menus_.MenuCount; ++menu) {
    // Cells are never more than the UTF-8 bytes they come from: they take their place.
    if (utf8 && menu > menus_before_)
      menus_.Set(menus_.MenuTitle[menu],
                 TitleCells(menus_.MenuTitle[menu], trace_ ? trace_->menu_line[menu] : 0));
    for (int item = items_before_[menu] + 1; item <= MaxItems; ++item) {
      const MenuText title = menus_.ItemTitle[menu][item];
      if (title.empty()) break;
      menus_.SetUtf8Command(menu, item, utf8);
      const LoadTrace::CutTitle cut =
          trace_ ? trace_->cut_titles[menu][item] : LoadTrace::CutTitle{};
      if (utf8)
        menus_.Set(title,
                   TitleCells(title, trace_ ? trace_->title_line[menu][item] : 0, cut.unshown));
      if (trace_)
        trace_->title_length[menu][item] = cut.bytes == 0 ? title.size()
                                           : utf8         ? cut.characters
                                                          : cut.bytes;
      if (title.size() > kMaxTitleLength) menus_.Set(title, title.substr(0, kMaxTitleLength));
    }
  }
}

}  // namespace

namespace {

void ReadMenuFile(TextFileReader& reader, MenuTables& menus, std::string_view name,
                  MenuViewerLookup& viewer, LoadTrace* trace, bool drop_in) {
  Loader loader(reader, menus, viewer, trace, drop_in);
  LoadEnd end = loader.ReadLines();
  loader.FinishTitles(reader.Kind().Utf8());
  // The trace notes these ends: a check raises nothing for them, as the first exception of
  // the static program would read and sort its whole unwind table.
  if (trace) return;
  switch (end) {
    case LoadEnd::kComplete:
      return;
    case LoadEnd::kNoLine:
      if (drop_in) return;  // it adds nothing; only the menu file must hold lines
      throw ConsoleFailure(std::string(name) +
                           (reader.EndedAtMark()
                                ? ": the file begins with code 26 (Ctrl-Z), which ends its text"
                                : ": the file is empty"));
    case LoadEnd::kTitleWithoutCommand:
      throw ConsoleFailure(std::string(name) + ":" + std::to_string(loader.LastTitleLine()) +
                           ": the item title \"" + loader.LastTitle() +
                           "\" is the last line, with no command line after it");
  }
}

}  // namespace

void LoadMenuTables(TextFileReader& reader, MenuTables& menus, std::string_view name,
                    MenuViewerLookup& viewer, LoadTrace* trace) {
  menus.Clear();
  ReadMenuFile(reader, menus, name, viewer, trace, false);
}

void AddMenuTables(TextFileReader& reader, MenuTables& menus, std::string_view name,
                   MenuViewerLookup& viewer, LoadTrace* trace) {
  ReadMenuFile(reader, menus, name, viewer, trace, true);
}

namespace {

// How often a file that keeps changing is read, and how long a read that failed waits for
// the change that may explain it (an editor that has emptied the file and is writing it).
constexpr int kReadsOfAChangingFile = 5;
constexpr int kChangeWaitMs = 100;

void SelectFirstItem(Program& program) {
  program.CurrentMenu = 1;
  program.CurrentItem = 1;
  program.PageTop = 1;
}

// Reads the open file into the tables and closes it: false when it changed while it was
// read (an editor writing it), so that the whole is read again.
bool ReadOpenFile(Console& console, MenuTables& menus, std::string_view name, bool drop_in,
                  bool last) {
  try {
    if (drop_in)
      AddMenuTables(console.TextFile(), menus, name, console.Viewers());
    else
      LoadMenuTables(console.TextFile(), menus, name, console.Viewers());
  } catch (const ConsoleFailure&) {
    if (last || !console.TextFileChanged(kChangeWaitMs)) throw;
    return false;
  }
  const bool changed = !last && console.TextFileChanged(0);
  console.CloseTextFile();
  return !changed;
}

// Reads the open menu file, then its drop-in files, into the tables.
void ReadMenuFiles(Program& program) {
  Console& console = program.console;
  for (int read = 1;; ++read) {
    const bool last = read == kReadsOfAChangingFile;
    if (read > 1) console.OpenTextFile(MenuFileName);
    if (!ReadOpenFile(console, program.menus, MenuFileName, false, last)) continue;
    bool whole = true;
    for (const std::string& path : console.DropInFiles()) {
      console.OpenDropIn(path);
      whole = ReadOpenFile(console, program.menus, path, true, last);
      if (!whole) break;
    }
    if (whole) return;
  }
}

// Whether the restricted mode reads the drop-in folder of the menu file opened last and
// every file in it; else false, with the cause. Leaves no file open.
bool DropInsReadable(Console& console, std::string* refusal) {
  std::vector<std::string> files;
  if (!console.DropInFiles(&files, refusal)) return false;
  for (const std::string& path : files)
    if (!console.OpenDropIn(path, refusal)) return false;
  console.CloseTextFile();
  return true;
}

}  // namespace

void LoadMenuData(Program& program) {
  SelectFirstItem(program);
  program.ReportInForce = FailureReport::kDataFile;
  program.console.OpenTextFile(MenuFileName);
  ReadMenuFiles(program);
}

bool ReloadMenuData(Program& program, std::string* refusal) {
  program.ReportInForce = FailureReport::kDataFile;
  Console& console = program.console;
  if (!console.OpenTextFile(MenuFileName, refusal)) return false;
  // A refused drop-in leaves the menus as they are too, so every file is asked first.
  if (console.Restricted()) {
    if (!DropInsReadable(console, refusal)) return false;
    console.OpenTextFile(MenuFileName);
  }
  console.ClearScreen();
  SelectFirstItem(program);
  ReadMenuFiles(program);
  return true;
}

void DataFileReport(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  console.MoveCursor(kDataFileReportRow, 1);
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

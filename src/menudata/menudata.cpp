#include "menudata/menudata.h"

#include <utility>

#include "text/cp437.h"

namespace dorvalis {

namespace {

// How the reading of the lines ended.
enum class LoadEnd { kComplete, kNoLine, kTitleWithoutCommand };

// One load: the lines of the file, read from the top, into the tables.
class Loader {
 public:
  Loader(TextFileReader& reader, MenuTables& menus, LoadTrace* trace)
      : reader_(reader), menus_(menus), trace_(trace) {}

  LoadEnd ReadLines();
  // Turns the titles into cells and cuts item titles to 74 of them.
  void FinishTitles(bool utf8);
  // The item title that the file ends with.
  std::string_view LastTitle() const { return menus_.ItemTitle[menus_.MenuCount][item_counter_]; }
  int LastTitleLine() const { return last_title_line_; }

 private:
  // The next line, as it stands in the reader's buffer until the next read.
  std::string_view ReadLine();
  // Whether the line is a comment: one that begins with "#" in a Linux file.
  bool IsComment(std::string_view line) const;
  // Whether the line just read is a comment; if so, the rest of a long one is read past.
  bool SkipComment(std::string_view line);
  // The next line that is not a comment; false at the end of the file.
  bool ReadLineAfterComments(std::string_view* line);
  void StoreMenu(std::string_view line);
  // Stores an item title line and reads its command line, or drops the line past item 60.
  LoadEnd StoreItem(std::string_view title_line);
  void TraceDropped();
  void TraceLine(std::string_view line);  // a line that was cut or holds a line feed
  // A UTF-8 title as cells; `line` is where it stands, for the trace.
  std::string TitleCells(std::string_view title, int line);

  TextFileReader& reader_;
  MenuTables& menus_;
  LoadTrace* trace_;
  int item_counter_ = 0;  // item title lines since the last menu line; counts past 60
  int last_title_line_ = 0;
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

bool Loader::SkipComment(std::string_view line) {
  if (!IsComment(line)) return false;
  while (reader_.LineWasCut() && !reader_.AtEndOfFile()) reader_.ReadTextLine();
  return true;
}

bool Loader::ReadLineAfterComments(std::string_view* line) {
  while (!reader_.AtEndOfFile()) {
    *line = ReadLine();
    if (!SkipComment(*line)) return true;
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
    if (line.empty() || SkipComment(line)) continue;
    if (line.front() != '-') {
      if (StoreItem(line) == LoadEnd::kTitleWithoutCommand) return LoadEnd::kTitleWithoutCommand;
      continue;
    }
    if (menus_.MenuCount == MaxMenus) {
      if (trace_) {
        trace_->ignored_menu_line = reader_.LineNumber();
        trace_->ignored_menu_title = line.substr(1);
      }
      break;
    }
    StoreMenu(line);
  } while (!reader_.AtEndOfFile());
  return LoadEnd::kComplete;
}

void Loader::StoreMenu(std::string_view line) {
  menus_.Set(menus_.MenuTitle[++menus_.MenuCount], line.substr(1));
  if (trace_) trace_->menu_line[menus_.MenuCount] = reader_.LineNumber();
  item_counter_ = 0;
}

LoadEnd Loader::StoreItem(std::string_view title_line) {
  if (++item_counter_ > MaxItems) {
    if (trace_) TraceDropped();
    return LoadEnd::kComplete;
  }
  int menu = menus_.MenuCount;
  // Kept whole until the file's character set is known: titles are cut in characters.
  menus_.Set(menus_.ItemTitle[menu][item_counter_], title_line);
  last_title_line_ = reader_.LineNumber();
  if (trace_) trace_->title_line[menu][item_counter_] = last_title_line_;
  std::string_view command;
  if (!ReadLineAfterComments(&command)) {
    if (trace_) trace_->title_without_command = last_title_line_;
    return LoadEnd::kTitleWithoutCommand;
  }
  menus_.Set(menus_.ItemCommand[menu][item_counter_], command);
  if (trace_) trace_->command_line[menu][item_counter_] = reader_.LineNumber();
  return LoadEnd::kComplete;
}

void Loader::TraceDropped() {
  int line = reader_.LineNumber();
  if (item_counter_ == MaxItems + 1) trace_->dropped.push_back({menus_.MenuCount, line, line, 0});
  LoadTrace::Dropped& dropped = trace_->dropped.back();
  dropped.last_line = line;
  ++dropped.lines;
}

std::string Loader::TitleCells(std::string_view title, int line) {
  int unshown = 0;
  std::string cells = Utf8ToCells(title, &unshown);
  if (unshown > 0 && trace_) trace_->unshown_titles.Note(line);
  return cells;
}

void Loader::FinishTitles(bool utf8) {
  for (int menu = 0; menu <= menus_.MenuCount; ++menu) {
    // Cells are never more than the UTF-8 bytes they come from: they take their place.
    if (utf8)
      menus_.Set(menus_.MenuTitle[menu],
                 TitleCells(menus_.MenuTitle[menu], trace_ ? trace_->menu_line[menu] : 0));
    for (int item = 1; item <= MaxItems; ++item) {
      MenuText& title = menus_.ItemTitle[menu][item];
      if (title.empty()) break;
      if (utf8) menus_.Set(title, TitleCells(title, trace_ ? trace_->title_line[menu][item] : 0));
      if (trace_) trace_->title_length[menu][item] = title.size();
      if (title.size() > kMaxTitleLength) menus_.Set(title, title.substr(0, kMaxTitleLength));
    }
  }
}

}  // namespace

void LoadMenuTables(TextFileReader& reader, MenuTables& menus, std::string_view name,
                    LoadTrace* trace) {
  menus.Clear();
  Loader loader(reader, menus, trace);
  LoadEnd end = loader.ReadLines();
  menus.utf8 = reader.Kind().Utf8();
  loader.FinishTitles(menus.utf8);
  switch (end) {
    case LoadEnd::kComplete:
      return;
    case LoadEnd::kNoLine:
      throw ConsoleFailure(std::string(name) +
                           (reader.EndedAtMark()
                                ? ": the file begins with code 26 (Ctrl-Z), which ends its text"
                                : ": the file is empty"));
    case LoadEnd::kTitleWithoutCommand:
      throw ConsoleFailure(std::string(name) + ":" + std::to_string(loader.LastTitleLine()) +
                           ": the item title \"" + Cp437ToUtf8(loader.LastTitle()) +
                           "\" is the last line, with no command line after it");
  }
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

// Reads the open menu file into the tables, and closes it.
void ReadOpenMenuFile(Program& program) {
  Console& console = program.console;
  for (int read = 1;; ++read) {
    const bool last = read == kReadsOfAChangingFile;
    try {
      LoadMenuTables(console.TextFile(), program.menus, MenuFileName);
    } catch (const ConsoleFailure&) {
      if (last || !console.TextFileChanged(kChangeWaitMs)) throw;
      console.OpenTextFile(MenuFileName);
      continue;
    }
    if (last || !console.TextFileChanged(0)) break;
    console.OpenTextFile(MenuFileName);
  }
  console.CloseTextFile();
}

}  // namespace

void LoadMenuData(Program& program) {
  SelectFirstItem(program);
  program.ReportInForce = FailureReport::kDataFile;
  program.console.OpenTextFile(MenuFileName);
  ReadOpenMenuFile(program);
}

bool ReloadMenuData(Program& program, std::string* refusal) {
  program.ReportInForce = FailureReport::kDataFile;
  Console& console = program.console;
  if (!console.OpenTextFile(MenuFileName, refusal)) return false;
  console.ClearScreen();
  SelectFirstItem(program);
  ReadOpenMenuFile(program);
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

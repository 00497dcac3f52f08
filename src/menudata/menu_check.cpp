#include "menudata/menu_check.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "console/console.h"
#include "menudata/command_syntax.h"
#include "menudata/menudata.h"
#include "menudata/only_line.h"
#include "text/cp437.h"
#include "text/text.h"

namespace dorvalis {

namespace {

// A menu title beyond this takes more than the one row of the list header.
constexpr std::size_t kHeaderTitleRoom = 58;
constexpr const char* kEndsWithDataFileReport = "the program ends with \"Error in DORVALIS.DAT.\"";

// What a finding is about. Of each kind the report names the first few, then says how many
// more there are, so that it stays small for any file.
enum class Kind {
  kRefused,
  kUnreadable,
  kNoLine,
  kTitleWithoutCommand,
  kDropped,
  kIgnoredMenus,
  kLongLine,
  kLongTitle,
  kLineFeedInLine,
  kEmptyCommand,
  kDriveWithoutBackslash,
  kNoProgram,
  kOpenQuote,
  kItemsBeforeMenus,
  kTitleLikeComment,
  kTallHeader,
  kTitleOverRule,
  kUnshownTitle,
  kUnshownPrompt,
  kBadByteOrderMark,
  kOnlyUnreadable,
  kOnlyWithoutCondition,
  kOnlyUnknownUser,
  kOnlyUnknownGroup,
  kOnlyBeforeNothing,
  kCount
};
constexpr std::size_t kKeptOfAKind = SomeLines::kKept;

struct Finding {
  int line = 0;  // 0: the file as a whole
  bool error = false;
  Kind kind = Kind::kUnreadable;
  std::string text;
};

// What an item's command line holds, found as it was read: a check's tables keep no command
// lines.
struct CommandFindings {
  bool empty = false;
  std::optional<Kind> kind;  // the finding on it, if any
  bool error = false;
  bool unshown_prompt = false;  // its prompt message, read as UTF-8, holds characters shown as "?"
};

// The text of a command line's finding, kept while it is among the first of its kind in the
// order of the menus and their items, in which the report takes them.
struct CommandFindingText {
  Kind kind;
  int menu = 0, item = 0;
  std::string text;
};

using CommandsFound = std::array<std::array<CommandFindings, MaxItems + 1>, MaxMenus + 1>;

// What the check of a file holds while it reads and checks it: one for the whole, each file
// starting it afresh in its place, so that a whole's files do not scatter theirs over the
// heap as they come and go among what stays.
struct FileScratch {
  LoadTrace trace;
  CommandsFound commands;
};

// The findings of one kind beyond those kept.
struct Tally {
  long count = 0;  // all of them, the kept ones too
  bool error = false;
  int first_more = 0, last_more = 0;
};

std::string Quoted(std::string_view cells) {
  return "\"" + Cp437ToUtf8(cells) + "\"";
}

std::string Count(std::size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Both ends are included; a range of one line is written in the singular.
std::string LineRange(int first, int last) {
  if (first == last) return "line " + std::to_string(first);
  return "lines " + std::to_string(first) + " to " + std::to_string(last);
}

std::string LineEndsText(LineEnds ends) {
  switch (ends) {
    case LineEnds::kDos:
      return "DOS line ends (CR or CR LF)";
    case LineEnds::kLinux:
      return "Linux line ends (LF, CR LF or CR)";
    case LineEnds::kNotYetSeen:
      break;
  }
  return "no line end";
}

// The order of the tests matters: the mark is named first, whether or not the bytes are valid, and
// valid UTF-8 that the reader does not count as UTF-8 is called ASCII.
std::string CharactersText(const TextFileKind& kind) {
  if (kind.byte_order_mark) return "UTF-8 with a byte-order mark";
  if (kind.Utf8()) return "UTF-8";
  if (kind.valid_utf8) return "ASCII";
  return "code page 437";
}

// The row on which the grid's writing of a menu title ends, by the screen's rule that a
// text longer than the room left on its row starts on the next one.
int LastGridRow(int menu, std::size_t length) {
  auto [row, column] = GridCellOf(menu);
  if (length > static_cast<std::size_t>(kColumns + 1 - column)) {
    ++row;
    column = 1;
  }
  return row + static_cast<int>((column - 1 + length - 1) / kColumns);
}

// Items fill their places from 1 without gaps, so the first empty title ends the count. The result
// is also the index of the menu's last item, and a title stored without its command line is
// counted too.
int ItemCount(const MenuTables& menus, int menu) {
  int count = 0;
  while (count < MaxItems && !menus.ItemTitle[menu][count + 1].empty()) ++count;
  return count;
}

// What the check of one file found, for the report on the whole.
struct FileReport {
  std::string name;
  std::string kind;      // its line ends and characters
  std::string viewer;    // for whom its "#@only" lines were read, when it has such lines
  std::string findings;  // its finding lines
  long errors = 0, warnings = 0;
  // Its items before any menu line, and the first one's line: whether they are an error
  // depends on the files after it, so their finding is written once the whole is read, at
  // its place among the finding lines.
  int early_items = 0;
  int early_line = 0;
  std::size_t early_at = 0;
  // The items it gave each menu, and the menus it started.
  std::array<int, MaxMenus + 1> items{};
  std::array<bool, MaxMenus + 1> started{};
};

// The check of one file of the whole: the menu file, or a drop-in file read into the tables
// after the files before it.
class Checker {
 public:
  // refusal: why the restricted mode would not read the file, or empty.
  Checker(std::unique_ptr<ByteSource> source, std::string name, bool restricted,
          std::string refusal, MenuTables& menus, bool drop_in, const CheckedFor& checked_for,
          FileScratch& scratch)
      : scratch_(&scratch),
        reader_(std::make_unique<TextFileReader>(std::move(source))),
        name_(std::move(name)),
        restricted_(restricted),
        refusal_(std::move(refusal)),
        checked_for_(checked_for),
        viewer_(checked_for.viewer ? *checked_for.viewer : no_one_),
        menus_(&menus),
        drop_in_(drop_in) {}

  // Reads the file into the tables and checks what it gave them; its reader and its trace
  // are given back then, so that a whole's files do not keep theirs side by side.
  void Load();
  // Once loaded: what this file holds, all but the finding of its items before any menu
  // line (FinishReport), so that the checker need not stay.
  FileReport TakeReport() { return std::move(report_); }

 private:
  void Error(Kind kind, int line, std::string text) { Note(kind, true, line, std::move(text)); }
  void Warning(Kind kind, int line, std::string text) { Note(kind, false, line, std::move(text)); }
  void Note(Kind kind, bool error, int line, std::string text);
  // Findings of a kind that the trace did not keep one by one: `lines` beyond its first.
  void NoteMore(Kind kind, bool error, const SomeLines& lines);
  void NoteEachLine(Kind kind, bool error, const SomeLines& lines, const std::string& text);
  Tally& TallyOf(Kind kind) { return tallies_[static_cast<std::size_t>(kind)]; }
  const Tally& TallyOf(Kind kind) const { return tallies_[static_cast<std::size_t>(kind)]; }

  void Check();
  void FinishFindings();
  void CheckEnd();
  void CheckDroppedLines();
  void CheckIgnoredMenus();
  void CheckLongLines();
  void CheckItems();
  void CheckEmptyCommandLine(int menu, int item);
  // An item's command line as it is read; the findings on it are noted by CheckItems.
  void TakeCommandLine(int menu, int item, std::string_view command);
  void KeepCommandFindingText(Kind kind, int menu, int item, std::string text);
  std::string CommandFindingTextOf(Kind kind, int menu, int item) const;
  void CheckTitlesLikeComments();
  void CheckMenuTitles();
  void CheckCharacters();
  // An "#@only" line as the loader reads it: its conditions, and the names it gives.
  void CheckOnlyLine(int line, std::string_view text);
  void CheckOnlyNames(int line, const std::vector<std::string_view>& names, bool groups);
  void CheckOnlyLinesBeforeNothing();
  std::string DescribeViewer();
  // The first and last item that this file gave the menu (none: first > last).
  int FirstItem(int menu) const { return trace_->items_before[menu] + 1; }
  int LastItem(int menu) const { return items_after_[menu]; }
  // The finding lines; *early_at: where the finding of the items before any menu line goes.
  std::string FindingLines(std::size_t* early_at) const;

  FileScratch* scratch_;
  // Until the file has been read: the readers of a whole's files do not stand side by side.
  std::unique_ptr<TextFileReader> reader_;
  bool ended_at_mark_ = false;
  int last_line_ = 0;  // the file's last line, counted only after a 13th menu line
  std::string name_;
  bool restricted_;  // judged by the restricted mode's rules
  std::string refusal_;
  CheckedFor checked_for_;
  MenuViewerLookup no_one_;
  MenuViewerLookup& viewer_;
  bool only_lines_ = false;  // the file has "#@only" lines
  TextFileKind kind_;
  MenuTables* menus_;  // the whole's
  bool drop_in_;
  std::string read_error_;
  std::array<int, MaxMenus + 1> items_after_{};  // each menu's items once this file was read
  int menus_after_ = 0;
  // Until the file has been checked: the scratch's.
  LoadTrace* trace_ = nullptr;
  FileReport report_;  // all but its findings, once the file has been checked
  std::size_t early_at_ =
      0;  // where among the findings that of the items before any menu line stands
  CommandsFound* commands_ = nullptr;              // what its command lines hold, until then
  std::vector<CommandFindingText> command_texts_;  // at most kKeptOfAKind of each kind
  std::vector<Finding> findings_;                  // at most kKeptOfAKind of each kind
  std::array<Tally, static_cast<std::size_t>(Kind::kCount)> tallies_{};
};

void Checker::Note(Kind kind, bool error, int line, std::string text) {
  Tally& tally = TallyOf(kind);
  tally.error = error;
  if (++tally.count <= static_cast<long>(kKeptOfAKind)) {
    findings_.push_back({line, error, kind, std::move(text)});
    return;
  }
  if (tally.first_more == 0) tally.first_more = line;
  tally.last_more = line;
}

void Checker::NoteMore(Kind kind, bool error, const SomeLines& lines) {
  if (lines.More() == 0) return;
  Tally& tally = TallyOf(kind);
  tally.error = error;
  tally.count += lines.More();
  if (tally.first_more == 0) tally.first_more = lines.FirstMore();
  tally.last_more = lines.Last();
}

void Checker::NoteEachLine(Kind kind, bool error, const SomeLines& lines, const std::string& text) {
  for (int line : lines.First()) Note(kind, error, line, text);
  NoteMore(kind, error, lines);
}

void Checker::Load() {
  std::destroy_at(&scratch_->trace);
  trace_ = std::construct_at(&scratch_->trace);
  commands_ = &scratch_->commands;
  for (auto& menu : *commands_) menu.fill(CommandFindings{});
  try {
    trace_->only_line = [this](int line, std::string_view text) { CheckOnlyLine(line, text); };
    trace_->command_line_read = [this](int menu, int item, int, std::string_view command) {
      TakeCommandLine(menu, item, command);
    };
    if (drop_in_)
      AddMenuTables(*reader_, *menus_, name_, viewer_, trace_);
    else
      LoadMenuTables(*reader_, *menus_, name_, viewer_, trace_);
  } catch (const ConsoleFailure& failure) {
    if (!trace_->no_line && trace_->title_without_command == 0) read_error_ = failure.what();
  }
  kind_ = reader_->Kind();
  ended_at_mark_ = reader_->EndedAtMark();
  if (trace_->ignored_menu_line != 0) {
    // What the load left unread, read here only to say how far it goes.
    last_line_ = trace_->ignored_menu_line;
    try {
      while (!reader_->AtEndOfFile()) {
        reader_->ReadTextLine();
        last_line_ = reader_->LineNumber();
      }
    } catch (const ConsoleFailure&) {
    }
  }
  reader_.reset();
  for (int menu = 0; menu <= MaxMenus; ++menu) items_after_[menu] = ItemCount(*menus_, menu);
  menus_after_ = menus_->MenuCount;
  Check();
  FinishFindings();
  trace_ = nullptr;
  commands_ = nullptr;
  command_texts_ = {};
}

void Checker::Check() {
  if (!refusal_.empty())
    Error(Kind::kRefused, 0, RestrictedModeRefusal(refusal_) + ": " + kEndsWithDataFileReport);
  if (!read_error_.empty()) {
    Error(Kind::kUnreadable, 0, "cannot be read: " + read_error_);
  } else {
    CheckEnd();
    CheckDroppedLines();
    CheckIgnoredMenus();
    CheckLongLines();
    CheckItems();
    early_at_ = findings_.size();  // as the checks are written, it follows the items'.
    CheckTitlesLikeComments();
    CheckMenuTitles();
    CheckCharacters();
    CheckOnlyLinesBeforeNothing();
    // Whether these are an error depends on the files after this one.
    report_.early_items = std::max(0, LastItem(0) - FirstItem(0) + 1);
    if (report_.early_items > 0) report_.early_line = trace_->title_line[0][FirstItem(0)];
  }
  report_.name = name_;
  report_.kind = LineEndsText(kind_.line_ends) + ", " + CharactersText(kind_);
  report_.viewer = DescribeViewer();
  for (int menu = 0; menu <= MaxMenus; ++menu) {
    report_.items[menu] = std::max(0, LastItem(menu) - FirstItem(menu) + 1);
    report_.started[menu] = menu > trace_->menus_before && menu <= menus_after_;
  }
}

// The findings in the order of their lines, their lines written; the checker can go.
void Checker::FinishFindings() {
  // A mark in the place of the finding of the items before any menu line.
  if (report_.early_items > 0)
    findings_.insert(findings_.begin() + static_cast<std::ptrdiff_t>(early_at_),
                     {report_.early_line, false, Kind::kItemsBeforeMenus, ""});
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  report_.findings = FindingLines(&report_.early_at);
  for (const Tally& tally : tallies_)
    (tally.error ? report_.errors : report_.warnings) += tally.count;
  findings_ = {};
}

void Checker::CheckEnd() {
  if (trace_->no_line && drop_in_) {
    Warning(Kind::kNoLine, 0, "it is empty: it adds nothing");
  } else if (trace_->no_line) {
    Error(Kind::kNoLine, 0,
          std::string(ended_at_mark_ ? "it begins with code 26 (Ctrl-Z), which ends its text"
                                     : "it is empty") +
              ": " + kEndsWithDataFileReport);
  }
  int line = trace_->title_without_command;
  if (line == 0) return;
  const std::string& hidden = trace_->hidden_title_without_command;
  std::string_view title;
  for (int menu = 0; menu <= menus_->MenuCount; ++menu)
    for (int item = FirstItem(menu); item <= LastItem(menu); ++item)
      if (trace_->title_line[menu][item] == line) title = menus_->ItemTitle[menu][item];
  std::string hidden_cells;
  if (!hidden.empty()) title = hidden_cells = kind_.Utf8() ? Utf8ToCells(hidden) : hidden;
  Error(Kind::kTitleWithoutCommand, line,
        "the item title " + Quoted(title) +
            " has no command line after it: " + kEndsWithDataFileReport);
}

void Checker::CheckDroppedLines() {
  for (const LoadTrace::Dropped& dropped : trace_->dropped) {
    Error(Kind::kDropped, dropped.first_line,
          "menu " + std::to_string(dropped.menu) + " " + Quoted(menus_->MenuTitle[dropped.menu]) +
              " already holds 60 items, so everything up to the next menu "
              "line is dropped: " +
              LineRange(dropped.first_line, dropped.last_line));
  }
}

void Checker::CheckIgnoredMenus() {
  int first = trace_->ignored_menu_line;
  if (first == 0) return;
  const int last = last_line_;
  const std::string& title = trace_->ignored_menu_title;
  Error(Kind::kIgnoredMenus, first,
        "a 13th menu line (" + Quoted(kind_.Utf8() ? Utf8ToCells(title) : title) +
            "): only 12 menus fit, so nothing from here on is read: " + LineRange(first, last));
}

void Checker::CheckLongLines() {
  const char* unit = kind_.Utf8() ? "bytes" : "characters";
  NoteEachLine(Kind::kLongLine, true, trace_->long_lines,
               std::string("the line is longer than 255 ") + unit +
                   ": from the 256th on it is read as one more line");
}

void Checker::CheckItems() {
  for (int menu = 0; menu <= menus_->MenuCount; ++menu) {
    for (int item = FirstItem(menu); item <= LastItem(menu); ++item) {
      std::size_t length = trace_->title_length[menu][item];
      if (length > kMaxTitleLength)
        Error(Kind::kLongTitle, trace_->title_line[menu][item],
              "the item title has " + std::to_string(length) +
                  " characters: only the first 74 are kept");
      CheckEmptyCommandLine(menu, item);
      if (const CommandFindings& found = (*commands_)[menu][item]; found.kind)
        Note(*found.kind, found.error, trace_->command_line[menu][item],
             CommandFindingTextOf(*found.kind, menu, item));
    }
  }
  if (kind_.line_ends != LineEnds::kDos) return;
  NoteEachLine(Kind::kLineFeedInLine, false, trace_->dos_line_feeds,
               "a line feed without a carriage return before it is part of the line: in this "
               "file only CR ends a line, as its first line end is CR");
}

// The line after an item title is its command line even when it is empty, so an empty line
// meant as a gap shifts every line after it by one: each title then runs the next title.
void Checker::CheckEmptyCommandLine(int menu, int item) {
  const int line = trace_->title_line[menu][item];
  // A title as the last line has no command line at all: an error of its own.
  if (!(*commands_)[menu][item].empty || line == trace_->title_without_command) return;
  const std::string text = "the item title " + Quoted(menus_->ItemTitle[menu][item]) +
                           " has an empty command line after it";
  if (restricted_)
    Error(Kind::kEmptyCommand, line, text + ": it runs nothing in restricted mode");
  else
    Warning(Kind::kEmptyCommand, line, text + ": it starts an interactive shell");
}

void Checker::TakeCommandLine(int menu, int item, std::string_view command) {
  CommandFindings& found = (*commands_)[menu][item];
  found = CommandFindings{};
  found.empty = command.empty();
  const CommandPieces pieces = SplitCommandLine(command);
  if (pieces.message) {
    int unshown = 0;
    Utf8ToCells(*pieces.message, &unshown);
    found.unshown_prompt = unshown > 0;
  }
  const std::string keyword = UpperCase(command);
  if (keyword == "{COMMENT}" || keyword == "{REREAD}") return;
  std::string text;
  if (pieces.drive_too_short) {
    found.kind = Kind::kDriveWithoutBackslash;
    found.error = true;
    text = "the command line " + Quoted(command) +
           " ends the program with \"Execution error.\": a drive needs \"\\\" after its "
           "\":\"";
  } else if (pieces.message && ProgramTextIsBlank(pieces.program)) {
    found.kind = Kind::kNoProgram;
    found.error = true;
    text = "the command line " + Quoted(command) +
           " has no program before its \">\": the reply would be the whole command";
  } else if (pieces.message && ProgramTextLeavesQuoteOpen(pieces.program)) {
    found.kind = Kind::kOpenQuote;
    text = "the command line " + Quoted(command) +
           " leaves a quote open before its \">\": the reply would be read inside it";
    // The normal mode runs it as written; the restricted mode refuses it.
    found.error = restricted_;
    if (restricted_) text += "; not run in restricted mode";
  }
  if (found.kind) KeepCommandFindingText(*found.kind, menu, item, std::move(text));
}

// Of each kind, the texts of the first kKeptOfAKind in the order of menus and items: a
// drop-in file may add to an earlier menu after a later one.
void Checker::KeepCommandFindingText(Kind kind, int menu, int item, std::string text) {
  CommandFindingText* last = nullptr;
  std::size_t kept = 0;
  for (CommandFindingText& held : command_texts_) {
    if (held.kind != kind) continue;
    ++kept;
    if (!last || std::pair(held.menu, held.item) > std::pair(last->menu, last->item)) last = &held;
  }
  if (kept < kKeptOfAKind) {
    command_texts_.push_back({kind, menu, item, std::move(text)});
  } else if (std::pair(menu, item) < std::pair(last->menu, last->item)) {
    *last = {kind, menu, item, std::move(text)};
  }
}

// Empty for a finding past those kept, whose text the report does not show.
std::string Checker::CommandFindingTextOf(Kind kind, int menu, int item) const {
  for (const CommandFindingText& held : command_texts_)
    if (held.kind == kind && held.menu == menu && held.item == item) return held.text;
  return "";
}

// Only a Linux file has comments: in a DOS file a "#" line is an item title, and every
// line after it shifts by one.
void Checker::CheckTitlesLikeComments() {
  if (kind_.line_ends != LineEnds::kDos) return;
  for (int menu = 0; menu <= menus_->MenuCount; ++menu) {
    for (int item = FirstItem(menu); item <= LastItem(menu); ++item) {
      std::string_view title = menus_->ItemTitle[menu][item];
      if (title.starts_with('#'))
        Warning(Kind::kTitleLikeComment, trace_->title_line[menu][item],
                "the item title " + Quoted(title) +
                    " begins with \"#\": read as an item title; comments need LF line ends");
    }
  }
}

void Checker::CheckMenuTitles() {
  for (int menu = trace_->menus_before + 1; menu <= menus_after_; ++menu) {
    std::size_t length = menus_->MenuTitle[menu].size();
    int line = trace_->menu_line[menu];
    if (length > kHeaderTitleRoom)
      Warning(Kind::kTallHeader, line,
              "the menu title has " + std::to_string(length) +
                  " characters: beyond 58 the header of its list takes more than one "
                  "row and pushes the items down, the last over the status line");
    if (length > 0 && LastGridRow(menu, length) >= kRuleRow)
      Warning(Kind::kTitleOverRule, line,
              "the menu title has " + std::to_string(length) +
                  " characters: it does not fit in its place among the menu titles and "
                  "is written over the rule below them");
  }
}

void Checker::CheckCharacters() {
  NoteEachLine(Kind::kUnshownTitle, false, trace_->unshown_titles,
               "the title has characters that the screen cannot show: they appear as \"?\"");
  if (!kind_.Utf8()) return;
  for (int menu = 0; menu <= menus_->MenuCount; ++menu) {
    for (int item = FirstItem(menu); item <= LastItem(menu); ++item) {
      if ((*commands_)[menu][item].unshown_prompt)
        Warning(Kind::kUnshownPrompt, trace_->command_line[menu][item],
                "the prompt message has characters that the screen cannot show: they appear "
                "as \"?\"");
    }
  }
  if (kind_.byte_order_mark && !kind_.valid_utf8)
    Warning(Kind::kBadByteOrderMark, 0,
            "it begins with a UTF-8 byte-order mark but is not valid UTF-8: bad bytes in "
            "titles appear as \"?\"");
}

void Checker::CheckOnlyLine(int line, std::string_view text) {
  only_lines_ = true;
  const OnlyLine only = ParseOnlyLine(text);
  if (only.no_condition)
    Error(Kind::kOnlyWithoutCondition, line,
          "the \"#@only\" line names no condition: what it stands before is shown to no one");
  for (std::string_view word : only.unreadable) {
    const std::string_view kind = word.substr(0, word.find('='));
    const bool known = kind == "user" || kind == "group" || kind == "host";
    Error(Kind::kOnlyUnreadable, line,
          "the \"#@only\" condition \"" + Cp437ToUtf8(word) + "\" " +
              (known ? "names no one" : "is of no known kind (group=, user= or host=)") +
              ": what it stands before is shown to no one");
  }
  CheckOnlyNames(line, only.users, false);
  CheckOnlyNames(line, only.groups, true);
}

void Checker::CheckOnlyNames(int line, const std::vector<std::string_view>& names, bool groups) {
  AccountNames* known = checked_for_.names;
  if (!known) return;
  for (std::string_view name : names) {
    const std::string text(name);
    if (groups ? known->KnowsGroup(text) : known->KnowsUser(text)) continue;
    Warning(groups ? Kind::kOnlyUnknownGroup : Kind::kOnlyUnknownUser, line,
            std::string("the \"#@only\" line names ") + (groups ? "the group" : "the account") +
                " \"" + Cp437ToUtf8(text) + "\", which this machine does not know");
  }
}

void Checker::CheckOnlyLinesBeforeNothing() {
  NoteEachLine(Kind::kOnlyBeforeNothing, true, trace_->only_before_nothing,
               "the \"#@only\" line stands right before neither a menu line nor an item title, "
               "so it hides nothing");
}

// For whom the menus are counted: only a file with "#@only" lines, or a check for a named
// account, says so (and looks the viewer up).
std::string Checker::DescribeViewer() {
  if (!only_lines_ && !checked_for_.named) return "";
  const MenuViewer& viewer = viewer_.Viewer();
  const std::string who = viewer.user.empty() ? "an account with no name" : viewer.user;
  const std::string host = viewer.host.empty() ? "this host" : viewer.host;
  const int menus = trace_->hidden_menus;
  const long items = trace_->hidden_items;
  return "  as " + Cp437ToUtf8(who) + " would see it on " + Cp437ToUtf8(host) + ": " +
         Count(static_cast<std::size_t>(menus), "menu") + " and " +
         Count(static_cast<std::size_t>(items), "item") + " hidden\n";
}

std::string Checker::FindingLines(std::size_t* early_at) const {
  std::string lines;
  auto finding_line = [&](int line, bool error, const std::string& text) {
    lines += name_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " +
             (error ? "error: " : "warning: ") + text + "\n";
  };
  std::array<std::size_t, static_cast<std::size_t>(Kind::kCount)> shown{};
  for (const Finding& finding : findings_) {
    if (finding.kind == Kind::kItemsBeforeMenus) {
      *early_at = lines.size();
      continue;
    }
    finding_line(finding.line, finding.error, finding.text);
    // The last one kept of its kind: the rest of them, counted, follow it.
    const Tally& tally = TallyOf(finding.kind);
    if (++shown[static_cast<std::size_t>(finding.kind)] == kKeptOfAKind &&
        tally.count > static_cast<long>(kKeptOfAKind)) {
      const long more = tally.count - static_cast<long>(kKeptOfAKind);
      finding_line(tally.first_more, tally.error,
                   "and " + std::to_string(more) + " more like it" +
                       (more > 1 ? ", the last on line " + std::to_string(tally.last_more) : ""));
    }
  }
  return lines;
}

// The finding of a file's items before any menu line, in its place among its finding lines:
// an error when a file of the whole has a menu line.
void FinishReport(FileReport& file, bool whole_has_menus) {
  if (file.early_items == 0) return;
  const std::string items = Count(static_cast<std::size_t>(file.early_items), "item");
  const std::string line = file.name + ":" + std::to_string(file.early_line) + ": ";
  if (whole_has_menus) {
    file.findings.insert(file.early_at, line + "error: " + items +
                                            " before the first menu line: they are never "
                                            "shown in a file with menus\n");
    ++file.errors;
  } else {
    file.findings.insert(file.early_at, line + "warning: there is no menu line: the " + items +
                                            " are shown only after Left, from the empty menu 1\n");
    ++file.warnings;
  }
}

// Where a menu's items came from, when more than one file was read: "(2 from A, 1 from B)",
// or the file of its menu line for a menu without items.
std::string ItemSources(const std::vector<FileReport>& files, int menu) {
  if (files.size() < 2) return "";
  std::string sources;
  for (const FileReport& file : files) {
    if (file.items[menu] == 0) continue;
    sources += std::string(sources.empty() ? " (" : ", ") + std::to_string(file.items[menu]) +
               " from " + file.name;
  }
  if (!sources.empty()) return sources + ")";
  for (const FileReport& file : files)
    if (file.started[menu]) return " (its menu line in " + file.name + ")";
  return "";
}

// The report on the whole: each file's kind, the menus, the findings file by file, the sum.
// Each file's findings are given back once they stand in the report, which has its room
// from the start: what the files found does not stand twice or in a room grown twice over.
MenuFileCheck Describe(std::vector<FileReport> files, const MenuTables& menus,
                       const std::vector<std::string>& whole_errors) {
  // The lines of the menus and the sum take well under this each.
  constexpr std::size_t kLineRoom = 256;
  std::size_t room = kLineRoom * (MaxMenus + 2 + files.size());
  for (const FileReport& file : files)
    room += file.name.size() + file.kind.size() + file.viewer.size() + file.findings.size();
  for (const std::string& error : whole_errors) room += error.size() + 1;
  std::string report;
  report.reserve(room);
  for (const FileReport& file : files) report += file.name + ": " + file.kind + "\n" + file.viewer;
  const int early = ItemCount(menus, 0);
  if (early > 0)
    report +=
        "  before the first menu line: " + Count(early, "item") + ItemSources(files, 0) + "\n";
  for (int menu = 1; menu <= menus.MenuCount; ++menu)
    report += "  menu " + std::to_string(menu) + " " + Quoted(menus.MenuTitle[menu]) + ": " +
              Count(ItemCount(menus, menu), "item") + ItemSources(files, menu) + "\n";
  long errors = static_cast<long>(whole_errors.size()), warnings = 0;
  for (const std::string& error : whole_errors) report += error + "\n";
  for (FileReport& file : files) {
    report += file.findings;
    file.findings = std::string();
    errors += file.errors;
    warnings += file.warnings;
  }
  std::string whole = files.front().name;
  if (files.size() > 1) whole += " and " + Count(files.size() - 1, "drop-in file");
  report += whole + ": " + Count(errors, "error") + ", " + Count(warnings, "warning") + "\n";
  return {std::move(report), errors > 0 ? 1 : 0};
}

}  // namespace

MenuFileCheck CheckMenuFile(std::unique_ptr<ByteSource> source, const std::string& name,
                            bool restricted, const CheckedFor& checked_for) {
  MenuFilesToCheck whole;
  whole.menu_file.source = std::move(source);
  whole.menu_file.name = name;
  return CheckMenuFiles(std::move(whole), restricted, checked_for);
}

MenuFileCheck CheckMenuFiles(MenuFilesToCheck whole, bool restricted,
                             const CheckedFor& checked_for) {
  if (!whole.menu_file.source) return UnreadableMenuFile(whole.menu_file.name, whole.menu_file.why);
  auto menus = std::make_unique<MenuTables>();
  auto scratch = std::make_unique<FileScratch>();
  std::vector<FileReport> files;
  files.reserve(1 + whole.drop_ins.size());  // a folder of many files: no room grown twice over
  std::vector<std::string> whole_errors = std::move(whole.errors);
  auto read = [&](FileToCheck& file, bool drop_in) {
    if (!file.source && file.open) file.source = file.open(&file.why);
    if (!file.source) {
      whole_errors.push_back(file.name + ": error: cannot be read: " + file.why);
      return;
    }
    // The same question the restricted mode asks when it opens the file.
    std::string refusal;
    const bool refused = restricted && file.judged && !file.source->OnlyRootMayChange(&refusal);
    Checker checker(std::move(file.source), file.name, restricted, refused ? refusal : "", *menus,
                    drop_in, checked_for, *scratch);
    checker.Load();
    files.push_back(checker.TakeReport());
    // What the file was read through is not needed again.
    file = FileToCheck();
  };
  read(whole.menu_file, false);
  for (FileToCheck& file : whole.drop_ins) read(file, true);
  scratch.reset();
  std::vector<FileToCheck>().swap(whole.drop_ins);
  for (FileReport& file : files) FinishReport(file, menus->MenuCount > 0);
  return Describe(std::move(files), *menus, whole_errors);
}

// Builds by hand the same finding and total lines that Describe writes, with the status of an
// error, as there is no source to check.
MenuFileCheck UnreadableMenuFile(const std::string& name, const std::string& why) {
  return {name + ": error: cannot be read: " + why + "\n" + name + ": 1 error, 0 warnings\n", 1};
}

}  // namespace dorvalis

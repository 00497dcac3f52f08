#pragma once
// The console services: screen, keyboard, printer, command interpreter, text files, clock
// and memory. The screen is the in-memory model; an implementation shows it (the terminal)
// or lets tests read it (the scripted console). Everything the rest of the program does to
// the outside world goes through here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "console/keys.h"
#include "console/menu_viewer.h"
#include "console/print_outcome.h"
#include "console/run_record.h"
#include "console/screen_model.h"
#include "text/text_file.h"

namespace dorvalis {

// The idle end's warning shows for this many seconds before the end.
inline constexpr long kIdleWarningSeconds = 10;
// The warning, with the seconds left before the idle end.
std::string IdleWarningText(long seconds_left);

// What the program says of a menu file that the restricted mode refuses, for the cause
// that ByteSource::OnlyRootMayChange gives: the failure's text and --check -r's finding.
std::string RestrictedModeRefusal(const std::string& cause);

class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console() = default;

  // Screen.
  ScreenModel& Screen() { return screen_; }
  const ScreenModel& Screen() const { return screen_; }
  void ClearScreen() { screen_.ClearScreen(); }
  void MoveCursor(std::optional<int> row, std::optional<int> column) {
    screen_.MoveCursor(row, column);
  }
  void SetColours(int fore, std::optional<int> back = std::nullopt) {
    screen_.SetColours(fore, back);
  }
  void PutText(std::string_view text) { screen_.PutText(text); }
  void PutNumber(long number) { screen_.PutNumber(number); }
  void NewLine() { screen_.NewLine(); }
  void TabTo(int column) { screen_.TabTo(column); }
  int CursorColumn() const { return screen_.CursorColumn(); }

  // Keyboard. PollKey may wait until a key arrives or the clock's next second begins.
  virtual KeyString PollKey() = 0;
  // How long the menu has waited for someone: milliseconds since a key was last handed over
  // or a command ended.
  virtual std::int64_t IdleMilliseconds() = 0;
  // TMOUT: every wait for a key ends the session after this many seconds without one (0:
  // never), as the quit's Y does, with the end's record. For the last kIdleWarningSeconds
  // the warning stands on the waiting row from warning_column; a key then only takes it away
  // and puts the row back. The menu's own wait shows it with IdleCountdown.
  void EndWhenIdle(int seconds, int warning_column) {
    idle_seconds_ = seconds;
    idle_warning_column_ = warning_column;
  }
  bool EndsWhenIdle() const { return idle_seconds_ > 0; }
  // The whole seconds left while the warning is due, else 0; ends the session when none
  // are left.
  long IdleCountdown();
  // Waits for one key without echo: its character, or code 0 alone for an extended key.
  char WaitKey();
  // Writes the prompt, then edits a line of at most 255 bytes: codes 32-126, and with a UTF-8
  // keyboard every printable character, kept as the bytes typed and shown as its glyph.
  // Enter gives the line; ESC empties it, and on an empty line leaves the prompt: no reply,
  // and the cursor stays after the prompt.
  std::optional<std::string> ReadLine(std::string_view prompt);
  // The keyboard types UTF-8 (a UTF-8 locale); else ReadLine takes codes 32-126 alone.
  void SetUtf8Keyboard(bool utf8) { utf8_keyboard_ = utf8; }

  // Printer: lines are collected and handed over as one job by PrinterFinishJob.
  void PrinterText(std::string_view text);
  void PrinterNewLine();
  PrintOutcome PrinterFinishJob();

  // Command interpreter and directories.
  // Runs the command line and waits for it: how it ended.
  virtual RunEnd RunCommand(const std::string& command_line) = 0;
  // "cd DIR" of a command line, DIR as written there (backslashes, maybe a drive part).
  virtual void ChangeDirectory(const std::string& directory) = 0;
  // A drive part alone ("A:\"): the drive becomes current.
  virtual void SelectDrive(const std::string& drive_part) = 0;

  // Text files, relative to the current directory; one is open at a time. Raises
  // ConsoleFailure when the file cannot be opened, or is refused (see below).
  void OpenTextFile(std::string_view name);
  // The same, but a file that the restricted mode refuses to read is an outcome: false, with
  // the cause, and no file open.
  bool OpenTextFile(std::string_view name, std::string* refusal);
  // Whether the open file has changed since it was opened, watched for up to wait_ms
  // milliseconds (0: asked once).
  bool TextFileChanged(int wait_ms);
  // The open file's lines; raises ConsoleFailure when none is open.
  TextFileReader& TextFile();
  void CloseTextFile() { file_.reset(); }
  // The drop-in files of the menu file opened last, from the folder dorvalis.d beside it:
  // their paths in byte order of their names, none when there is no such folder. Raises
  // ConsoleFailure when the folder cannot be read, or is refused as OpenTextFile refuses.
  std::vector<std::string> DropInFiles();
  // The same, with a folder that the restricted mode refuses as an outcome.
  bool DropInFiles(std::vector<std::string>* files, std::string* refusal);
  // Opens one of those files by its path, as OpenTextFile opens the menu file.
  void OpenDropIn(const std::string& path);
  bool OpenDropIn(const std::string& path, std::string* refusal);
  // The menu file in force: the last one opened to be read (not a drop-in file), by its path
  // from the root; empty before the first, and for one of no path. Items are told it
  // (DORVALIS_MENU_FILE), and the records name it.
  const std::string& MenuFileInForce() const { return menu_file_; }

  // Clock and memory.
  virtual std::string DateText() = 0;  // MM-DD-YYYY
  virtual std::string TimeText() = 0;  // HH:MM:SS, 24-hour
  virtual std::uint64_t FreeMemoryBytes() = 0;

  // Closes open files and ends the program; the screen keeps what it shows.
  [[noreturn]] void EndProgram(int status);

  // Restricted use (a kiosk, a login menu): a reply is one argument and never an option, an
  // item without a program text runs nothing, the program never stops for job control, and
  // only a menu file that no one but root may change is read.
  void Restrict() { restricted_ = true; }
  bool Restricted() const { return restricted_; }

  // Who the menus are shown to, for a menu file's "#@only" lines: looked up when a file first
  // asks (by default no one, whom every such line hides from).
  void ShowMenusTo(MenuViewerLookup viewers) { viewers_ = std::move(viewers); }
  MenuViewerLookup& Viewers() { return viewers_; }

  // The record of every run, when it is kept (the restricted mode, --log): null for none.
  void KeepRunRecords(std::unique_ptr<RunLog> log) { run_log_ = std::move(log); }
  bool KeepsRunRecords() const { return run_log_ != nullptr; }
  void RecordSessionStart() {
    if (run_log_) run_log_->WriteSessionStart();
  }
  // The record names the menu file in force.
  void RecordRun(const RunRecord& record);
  // The first end counts: the most specific reason is given first (idle, hung up).
  void RecordSessionEnd(const std::string& why);

  // Why the program ends on a failure report, for a line on standard error once the
  // terminal has been given back. The first note counts: the most specific is made first.
  void NoteFailureCause(std::string cause) {
    if (failure_cause_.empty()) failure_cause_ = std::move(cause);
  }
  const std::string& FailureCause() const { return failure_cause_; }

 protected:
  // Waits for one key string (never empty).
  virtual KeyString ReadKey() = 0;
  // The same, or empty at the clock's next tick, for the idle end's count.
  virtual KeyString ReadKeyOrTick() = 0;
  virtual std::unique_ptr<ByteSource> OpenFileSource(std::string_view name) = 0;
  // The drop-in folder beside the menu file that OpenFileSource gave last; null when there
  // is none. Raises ConsoleFailure when it cannot be read.
  virtual std::unique_ptr<DropInFolder> ReadDropInFolder() = 0;
  virtual std::unique_ptr<ByteSource> OpenDropInSource(const std::string& path) = 0;
  virtual PrintOutcome SubmitPrintJob(const std::string& job) = 0;
  // True while ReadLine edits, the one time the cursor is worth showing.
  bool EditingLine() const { return editing_line_; }

 private:
  void PrinterLineEnd();
  bool OpenSource(std::unique_ptr<ByteSource> source, std::string* refusal);
  void EchoKey(std::string& line, const KeyString& key);
  void EraseBack(std::string& line, bool whole_line);
  // The key of a wait that TMOUT may end.
  KeyString WaitedKey();
  [[noreturn]] void EndForIdle();
  bool Typable(const KeyString& key) const;

  ScreenModel screen_;
  std::unique_ptr<TextFileReader> file_;
  std::string print_job_;   // bytes of the job being collected
  int printer_column_ = 0;  // characters on the current printer line, 0-80
  bool editing_line_ = false;
  bool utf8_keyboard_ = false;
  bool restricted_ = false;
  int idle_seconds_ = 0;
  int idle_warning_column_ = 1;
  std::unique_ptr<RunLog> run_log_;
  bool session_end_recorded_ = false;
  std::string menu_file_;  // the last menu file read, from the root, for the records
  MenuViewerLookup viewers_;
  std::string failure_cause_;
};

}  // namespace dorvalis

// The one file that speaks to the terminal.
#include "terminal/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/scope_exit.h"
#include "printer/print_helper.h"
#include "system/descendants.h"
#include "system/real_world.h"
#include "terminal/terminal_signals.h"
#include "text/cp437.h"
#include "text/text.h"

namespace dorvalis {

namespace signals = terminal_signals;

namespace {

// The output's room: a full frame without growing on the way, and a key's or a tick's. The
// first frame's is taken once the menu is loaded, above the menu's texts on the heap, so
// that it goes back with the heap's top.
constexpr std::size_t kFrameBytes = 8192;
constexpr std::size_t kKeyBytes = 1024;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out{fd, POLLOUT, 0};
        ::poll(&out, 1, 100);
        continue;
      }
      return;  // the terminal is gone; the key wait notices
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

TerminalConsole::TerminalConsole(TerminalDescription description, const TerminalOptions& options)
    : options_(options),
      description_(std::move(description)),
      renderer_(description_.strings),
      keys_(description_.keys) {}

std::unique_ptr<TerminalConsole> TerminalConsole::Open(std::string* why,
                                                       const TerminalOptions& options) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    *why = "standard input and output must be a terminal";
    return nullptr;
  }
  if (options.type.empty() || options.type == "dumb") {
    *why = "the terminal type (TERM) is not set, or is dumb";
    return nullptr;
  }
  TerminalDescription description;
  if (!ReadTerminalDescription(options.type.c_str(), STDOUT_FILENO, options.utf8, description, why))
    return nullptr;
  if (options.no_colour) WithoutColours(description.strings);
  if (!signals::Install(why)) return nullptr;
  std::unique_ptr<TerminalConsole> console(new TerminalConsole(std::move(description), options));
  console->SetUtf8Keyboard(options.utf8);
  console->modes_.ReadShellModes();
  signals::SetShellModes(console->modes_.ShellModes());
  const TerminalStrings& s = console->description_.strings;
  signals::SetUndoSequence(s.mode_reset + s.exit_ca);
  console->ReadSize();
  console->TakeTerminal();
  console->clock_.Start();
  return console;
}

TerminalConsole::~TerminalConsole() {
  if (!closed_) Close(1);
}

void TerminalConsole::TakeTerminal() {
  modes_.SetProgramModes();
  const TerminalStrings& s = description_.strings;
  out_ += s.enter_ca;
  out_ += s.enable_acs;
  out_ += s.keypad_on;
  if (options_.mouse) out_ += s.mouse_on;
  signals::SetProgramModesOn(true);
  full_redraw_ = true;
}

void TerminalConsole::ReleaseTerminal(bool for_job_start) {
  const TerminalStrings& s = description_.strings;
  signals::SetProgramModesOn(false);
  out_ += s.mode_reset;
  if (!child_screen_.Shown()) out_ += s.exit_ca;
  Send();
  if (for_job_start)
    modes_.SetShellModesWithoutSuspendKey();
  else
    modes_.SetShellModes();
}

void TerminalConsole::Close(int status) {
  if (closed_) return;
  closed_ = true;
  if (terminal_gone_) return;  // a terminal that has hung up takes nothing more
  const TerminalStrings& s = description_.strings;
  // The quit's cleared screen is the menu's own: the alternate screen is cleared and then
  // left last, and the user's screen comes back as it was. Without an alternate screen the
  // cleared screen is the terminal's one screen.
  const bool back_to_users_screen = status == 0 && !s.enter_ca.empty() && !child_screen_.Shown();
  if (back_to_users_screen) {
    out_ += s.reset_attributes;
    out_ += s.home_and_clear;
  }
  // The one place that gives the terminal back.
  ReleaseTerminal();
  // After a signal the screen is left alone; otherwise what the program shows at its end
  // (a failure report) stays on the terminal's normal screen.
  if (status < 128 && !back_to_users_screen) WriteScreenToTerminal();
  Send();
}

void TerminalConsole::Send() {
  WriteAll(STDOUT_FILENO, out_);
  out_.clear();
}

// A row's text, up to its last non-blank, as plain text at that row of the terminal.
void TerminalConsole::AppendRowText(int row, const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  if (end == std::string::npos) return;
  out_ += description_.strings.format(description_.strings.move_to, row - 1, 0);
  out_ += Cp437ToUtf8(std::string_view(text).substr(0, end + 1));
}

// What the screen shows, as text on the terminal's normal screen, where it stays.
void TerminalConsole::WriteScreenToTerminal() {
  const TerminalStrings& s = description_.strings;
  out_ += s.reset_attributes;
  out_ += s.home_and_clear;
  const ScreenModel& screen = Screen();
  const int rows = std::min(kRows, lines_);
  for (int row = 1; row <= rows; ++row) AppendRowText(row, screen.RowText(row));
  out_ += s.format(s.move_to, std::min(screen.CursorRow(), rows) - 1, screen.CursorColumn() - 1);
}

void TerminalConsole::ReadSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    lines_ = size.ws_row;
    columns_ = size.ws_col;
  } else if (description_.rows_given > 0 && description_.columns_given > 0) {
    lines_ = description_.rows_given;
    columns_ = description_.columns_given;
  }
}

void TerminalConsole::HandleResize() {
  ReadSize();
  notice_shown_ = false;
  full_redraw_ = true;
  // While a child's output is on show the terminal keeps it as it is, the pause with it.
}

void TerminalConsole::Flush() {
  if (int beeps = Screen().TakeBeeps(); beeps > 0) out_ += description_.strings.beep;
  if (child_screen_.Shown()) return FlushChildScreen();
  if (TooSmall()) {
    if (!notice_shown_) renderer_.TooSmallNotice(lines_, columns_, out_);
    notice_shown_ = true;
    full_redraw_ = true;
    return Send();
  }
  notice_shown_ = false;
  if (full_redraw_) {
    out_.reserve(kFrameBytes);
    renderer_.Repaint(Screen(), lines_, columns_, out_);
  }
  full_redraw_ = false;
  renderer_.Update(Screen(), EditingLine() || options_.show_cursor, out_);
  Send();
}

void TerminalConsole::FlushChildScreen() {
  child_screen_.AppendChanges(Screen(), renderer_, description_.strings, columns_, out_);
  Send();
}

void TerminalConsole::Resume() {
  child_screen_.End();
  // A child's origin mode, kept through the pause as turning it off moves the cursor, is
  // turned off on the menu's screen, where the cursor's place does not matter. (Leaving
  // that screen brings it back, as the normal screen's cursor is restored with its modes.)
  out_ += description_.strings.enter_ca;
  out_ += description_.strings.origin_reset;
  // Off from the child's run to here (the child's output stays selectable at the pause).
  if (options_.mouse) out_ += description_.strings.mouse_on;
  // The size is the one read when the terminal came back: a resize since then was signalled.
  full_redraw_ = true;
}

void TerminalConsole::CheckTerminationSignal() {
  if (signals::HungUp()) EndForHangup(ChildJob::TerminalGone());
  if (int signal_number = signals::TerminationSignal(); signal_number != 0)
    throw ProgramEnd{128 + signal_number};
}

void TerminalConsole::EndForHangup(bool terminal_gone) {
  terminal_gone_ = terminal_gone;
  RecordSessionEnd("the terminal hung up");
  throw ProgramEnd{128 + SIGHUP};
}

namespace {

// Reads what the terminal has, waiting up to wait_ms (-1: for ever) for it: -1 with errno
// when nothing came, 0 at the terminal's end. A key costs one read, not a poll and a read.
ssize_t ReadWhenReady(int fd, int wait_ms, char* buffer, std::size_t size) {
  if (wait_ms < 0) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EAGAIN) return n;
    // Someone has left the terminal non-blocking: poll does the waiting then.
  }
  pollfd in{fd, POLLIN, 0};
  int ready = ::poll(&in, 1, wait_ms);
  if (ready == 0) errno = EAGAIN;
  if (ready <= 0) return -1;
  if (!(in.revents & POLLIN)) return 0;  // hung up
  return ::read(fd, buffer, size);
}

}  // namespace

bool TerminalConsole::WaitForInput(int wait_ms) {
  ssize_t n = ReadWhenReady(signals::BeginWait(), wait_ms, input_, sizeof input_);
  int error = errno;
  bool signalled = signals::EndWait();
  if (n > 0) {
    TakeInput(static_cast<std::size_t>(n));
    return true;
  }
  // A signal's wait reads nothing; the loop acts on what it noted.
  if (signalled || (n < 0 && (error == EINTR || error == EAGAIN))) return false;
  EndForHangup(true);  // end of input, or the terminal has gone
}

void TerminalConsole::TakeInput(std::size_t length) {
  keys_.Feed(std::string_view(input_, length));
  // Only the rest of a sequence that may still come needs the time it began.
  if (keys_.Pending()) last_input_at_ = Clock::now();
}

KeyString TerminalConsole::NextKey(KeyWait wait) {
  // A screen cleared after a child's run means the menu is back.
  if (child_screen_.Shown() && child_screen_.MenuIsBack(Screen())) Resume();
  for (;;) {
    CheckTerminationSignal();
    if (signals::TakeStopRequest()) StopForJobControl();
    if (signals::TakeResize()) {
      HandleResize();
      if (options_.menu_redraws && wait.menu && !child_screen_.Shown()) return kRepaintKey;
    }
    if (reaps_orphans_ && signals::TakeChildEnded()) ReapEndedChildren();
    if (signals::TakeTick()) {
      clock_.NoteTick();
      if (clock_.Running() && wait.ends_at_tick) return "";
    }
    if (keys_.HasKey()) {
      KeyString key = keys_.TakeKey();
      if (key == kRepaintKey && !child_screen_.Shown()) {
        // Whatever else wrote on the terminal goes; nothing else changes, but for the menu
        // of the screen-reader mode, which draws its whole frame again.
        full_redraw_ = true;
        notice_shown_ = false;
        if (!options_.menu_redraws || !wait.menu || TooSmall()) continue;
        if (options_.idle_watch) last_key_at_ = Clock::now();
        return key;
      }
      if (!TooSmall()) {
        small_keys_.Forget();
      } else if (child_screen_.Shown()) {
        small_keys_.PassedBy(key);
      } else if (small_keys_.AtNotice(key) == SmallTerminalKeys::Verdict::kQuit) {
        // As the quit question's Y ends it, from whatever the notice hides.
        ClearScreen();
        EndProgram(0);
      } else {
        continue;  // nobody can see what it would do
      }
      // Asked for, the mouse is the menu's wait's: a question or a prompt reads keys only.
      // Not asked for, a report is a key of no meaning, as every report is.
      if (MouseReportOf(key)) {
        if (!options_.mouse)
          key = kUnknownKey;
        else if (!wait.menu)
          continue;
      }
      if (options_.idle_watch) last_key_at_ = Clock::now();
      return key;
    }
    // Nothing more to take: the terminal gets the end result of every key taken.
    Flush();
    if (keys_.Pending()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(
          last_input_at_ + options_.escape_delay - Clock::now());
      if (left.count() <= 0)
        keys_.Expire();
      else
        WaitForInput(static_cast<int>(left.count()));
      continue;
    }
    if (!start_up_memory_given_back_) {
      start_up_memory_given_back_ = true;
      // A key's or a tick's bytes are a few hundred: the first frame's room goes back too,
      // and a full redraw takes it again.
      std::string().swap(out_);
      out_.reserve(kKeyBytes);
      GiveBackStartUpMemory();
    }
    if (clock_.Running()) {
      WaitForInput(-1);
    } else if (!WaitForInput(wait.ends_at_tick ? MillisecondsToNextSecond() : -1) &&
               wait.ends_at_tick) {
      return "";  // no timer: the wait itself ends when the second turns
    }
  }
}

// Ctrl+Z or kill -TSTP: the terminal goes back to the shell's modes and the program stops
// as a job does; once continued (fg) it takes its modes back and redraws. In a process
// group without job control the kernel drops the stop, and the program just redraws.
void TerminalConsole::StopForJobControl() {
  if (Restricted()) return;  // a kiosk's terminal never goes back to a parent shell
  ReleaseTerminal();
  renderer_.Forget();  // the shell writes on the terminal meanwhile
  signals::StopAsJob();
  // Continued. Changes made to the terminal's modes meanwhile (stty) are the shell's own.
  modes_.ReadShellModes();
  signals::SetShellModes(modes_.ShellModes());
  if (child_screen_.Shown()) {
    // The child's output and the pause: our modes back, what the model gained since the
    // run written anew after what the shell wrote meanwhile.
    modes_.SetProgramModes();
    out_ += description_.strings.keypad_on;
    signals::SetProgramModesOn(true);
    child_screen_.RestartAfterStop();
  } else {
    TakeTerminal();
  }
  ReadSize();
}

bool TerminalConsole::ReapOrphans(std::string* cause) {
  reaps_orphans_ = signals::WatchChildren(cause);
  return reaps_orphans_;
}

KeyString TerminalConsole::PollKey() {
  return NextKey({.menu = true, .ends_at_tick = !options_.quiet_status || options_.idle_watch});
}

std::int64_t TerminalConsole::IdleMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_key_at_).count();
}

KeyString TerminalConsole::ReadKey() {
  return NextKey({});
}

KeyString TerminalConsole::ReadKeyOrTick() {
  return NextKey({.ends_at_tick = true});
}

RunEnd TerminalConsole::RunCommand(const std::string& command_line) {
  clock_.Stop();  // the child's time is its own
  RunEnd end;
  {
    signals::SignalKeysToChild signal_keys;
    // Without job control (no controlling terminal, started in the background) the child
    // shares this process's group, as with system().
    const bool as_job = ChildJob::Possible();
    HandTerminalToChild(as_job);
    ChildJob job(Restricted(), &modes_);
    const JobWait wait = [&job](pid_t child, int* status) { return job.Wait(child, status); };
    // A terminal that hung up is not taken back on the way out: it may be gone.
    ScopeExit take_back([this, &job] {
      if (!job.HungUp()) TakeTerminalFromChild();
    });
    end = RunThroughInterpreter(options_.interpreter, command_line, Restricted(), MenuFileInForce(),
                                as_job ? &wait : nullptr);
    if (job.HungUp()) {
      const bool gone = ChildJob::TerminalGone();
      if (!gone) TakeTerminalFromChild();
      EndForHangup(gone);
    }
  }
  // Orphans that ended while the item ran, after the child wait last looked.
  if (reaps_orphans_) ReapEndedChildren();
  clock_.StartAfterRun();
  last_key_at_ = Clock::now();  // the child's time is no one's idle time
  return end;
}

void TerminalConsole::HandTerminalToChild(bool as_job) {
  ReleaseTerminal(as_job);
  renderer_.Forget();  // the child writes on the terminal
  child_screen_.Begin();
  // The child gets the terminal in its normal modes on a cleared screen, cursor at the top.
  out_ += description_.strings.home_and_clear;
  Send();
  for (const std::string& message : directory_messages_)
    WriteAll(STDERR_FILENO, VisibleText(message, description_.strings.utf8) + "\n");
  directory_messages_.clear();
}

void TerminalConsole::TakeTerminalFromChild() {
  ReadSize();
  // Our own modes back (raw, no echo), and what was typed for the child thrown away by the
  // same call: the pause and the menu wait for a fresh key.
  modes_.SetProgramModes(TCSAFLUSH);
  signals::SetProgramModesOn(true);
  keys_.Discard();
  const TerminalStrings& s = description_.strings;
  // A child may leave the terminal in any state: every mode that a program may set goes
  // back to the terminal's default before anything is drawn (autowrap first, which the end
  // of the child's line needs).
  out_ += s.mode_reset;
  // The child's line ended where its output stopped, unasked: the pause goes on from there,
  // and a question would cost a round trip to the terminal, or a wait for one that never
  // answers.
  EndChildLine(s, columns_, out_);
  // A child's alternate screen is left, and the cursor stays where it was on the normal
  // screen.
  out_ += s.cursor_save;
  out_ += s.alternate_exit;
  out_ += s.cursor_restore;
  AppendRegionReset(s, lines_, out_);
  out_ += s.enable_acs;
  out_ += s.keypad_on;
  Send();
  child_screen_.NoteRunEnd(Screen());
}

void TerminalConsole::ChangeDirectory(const std::string& directory) {
  std::string message;
  if (!ChangeDirectoryOf(directory, &menu_lookup_.current_folder, &message))
    directory_messages_.push_back(message);
}

void TerminalConsole::SelectDrive(const std::string&) {
  // Every drive is the one file tree, whose root the drive part's "cd" has made current.
}

std::string TerminalConsole::DateText() {
  return clock_.DateText();
}
std::string TerminalConsole::TimeText() {
  return clock_.TimeText();
}
std::uint64_t TerminalConsole::FreeMemoryBytes() {
  return clock_.FreeMemoryBytes();
}

std::unique_ptr<ByteSource> TerminalConsole::OpenFileSource(std::string_view name) {
  std::unique_ptr<ByteSource> source = OpenMenuFile(menu_lookup_, name);
  menu_file_path_ = source->Path();
  return source;
}

std::unique_ptr<DropInFolder> TerminalConsole::ReadDropInFolder() {
  return dorvalis::ReadDropInFolder(DropInFolderOf(menu_file_path_));
}

std::unique_ptr<ByteSource> TerminalConsole::OpenDropInSource(const std::string& path) {
  return OpenDropInFile(path);
}

PrintOutcome TerminalConsole::SubmitPrintJob(const std::string& job) {
  Flush();  // the notice stands while the job is handed over
  clock_.Stop();
  PrintOutcome outcome = SubmitThroughPrintHelper(PrintHelperPath(), job);
  clock_.Start();
  return outcome;
}

}  // namespace dorvalis

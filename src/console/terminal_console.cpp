// The one file that speaks to the terminal.
#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/cp437.h"
#include "console/print_helper.h"
#include "console/real_world.h"

namespace dorvalis {

namespace {

// Signals that end the program: the handler only notes them; the key wait acts.
volatile std::sig_atomic_t termination_signal = 0;
// Ctrl+Z (or kill -TSTP) while the program has the terminal: the key wait stops it.
volatile std::sig_atomic_t stop_requested = 0;
// The window changed its size: the key wait measures it anew.
volatile std::sig_atomic_t resized = 0;
// The clock's second has turned (SIGALRM): the status line shows the new time.
volatile std::sig_atomic_t clock_due = 0;
int signal_pipe[2] = {-1, -1};

// For a crash: the terminal's modes as the program found them, the strings that undo
// what the program sets (attributes, cursor, keypad, alternate screen), and whether the
// program's own modes are on the terminal (not while a child has it).
termios shell_modes{};
bool have_shell_modes = false;
char undo_sequence[512];
std::size_t undo_length = 0;
volatile std::sig_atomic_t program_modes_on = 0;

void WakeKeyWait() {
  int saved = errno;
  [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], "x", 1);
  errno = saved;
}

void NoteTerminationSignal(int signal_number) {
  termination_signal = signal_number;
  WakeKeyWait();
}

void NoteStopRequest(int) {
  stop_requested = 1;
  WakeKeyWait();
}

void NoteResize(int) {
  resized = 1;
  WakeKeyWait();
}

void NoteClockTick(int) {
  clock_due = 1;
}

// A crash or a signal that kills outright: give the terminal back with async-signal-safe
// calls only, then die of the same signal (the handler is reset to the default by
// SA_RESETHAND; the raised signal is delivered once the handler returns).
void RestoreTerminalAndDie(int signal_number) {
  if (program_modes_on) {
    if (have_shell_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, undo_sequence, undo_length);
  }
  ::raise(signal_number);
}

void InstallSignalHandlers() {
  if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = NoteTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
  action.sa_handler = NoteStopRequest;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = NoteResize;
  sigaction(SIGWINCH, &action, nullptr);
  // Without SA_RESTART: the signal ends the blocking read of the key wait.
  action.sa_handler = NoteClockTick;
  sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = RestoreTerminalAndDie;
  action.sa_flags = SA_RESETHAND;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS})
    sigaction(s, &action, nullptr);
}

// Collects the strings that RestoreTerminalAndDie writes.
void PrepareUndoSequence(const TerminalStrings& s) {
  undo_length = 0;
  for (const std::string* part : {&s.reset_attributes, &s.show_cursor, &s.keypad_off, &s.exit_ca}) {
    if (undo_length + part->size() > sizeof undo_sequence) break;
    std::memcpy(undo_sequence + undo_length, part->data(), part->size());
    undo_length += part->size();
  }
}

// The clock's signal may interrupt a wait for the output to drain.
void SetModes(const termios& modes) {
  while (::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
}

// Raw input (every byte as it is typed, Ctrl+C and Ctrl+Z included), no echo, and output
// exactly as the renderer writes it.
termios ProgramModes(const termios& shell) {
  termios modes = shell;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// ESCDELAY in milliseconds, as curses programs honour it; 25 otherwise.
std::chrono::milliseconds EscapeDelay() {
  const char* text = std::getenv("ESCDELAY");
  if (text && *text) {
    char* end = nullptr;
    long ms = std::strtol(text, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 10000) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(25);
}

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

TerminalConsole::TerminalConsole(TerminalDescription description)
    : description_(std::move(description)),
      renderer_(description_.strings),
      keys_(description_.keys),
      escape_delay_(EscapeDelay()) {
  out_.reserve(8192);  // a full frame without growing on the way
}

std::unique_ptr<TerminalConsole> TerminalConsole::Open(std::string& why) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    why = "standard input and output must be a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) {
    why = "the terminal type (TERM) is not set, or is dumb";
    return nullptr;
  }
  // Whether the locale is UTF-8 is all that Dorvalis takes from it, read from its name as
  // tmux does: loading the locale would cost a sixth of the program's memory.
  bool utf8 = LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  TerminalDescription description;
  if (!ReadTerminalDescription(nullptr, STDOUT_FILENO, utf8, description, &why)) return nullptr;
  have_shell_modes = ::tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  InstallSignalHandlers();
  PrepareUndoSequence(description.strings);
  std::unique_ptr<TerminalConsole> console(new TerminalConsole(std::move(description)));
  console->ReadSize();
  console->TakeTerminal();
  console->StartClock();
  return console;
}

TerminalConsole::~TerminalConsole() {
  if (!closed_) Close(1);
}

void TerminalConsole::TakeTerminal() {
  program_modes_ = ProgramModes(shell_modes);
  if (have_shell_modes) SetModes(program_modes_);
  const TerminalStrings& s = description_.strings;
  out_ += s.enter_ca;
  out_ += s.enable_acs;
  out_ += s.keypad_on;
  program_modes_on = 1;
  full_redraw_ = true;
}

void TerminalConsole::ReleaseTerminal() {
  const TerminalStrings& s = description_.strings;
  program_modes_on = 0;
  out_ += s.reset_attributes;
  out_ += s.show_cursor;
  out_ += s.keypad_off;
  if (!suspended_) out_ += s.exit_ca;
  Send();
  if (have_shell_modes) SetModes(shell_modes);
  renderer_.Forget();
}

void TerminalConsole::Close(int status) {
  if (closed_) return;
  closed_ = true;
  // The one place that gives the terminal back.
  ReleaseTerminal();
  // After a signal the screen is left alone; otherwise what the program shows at its end
  // (a cleared screen, a failure report) stays on the terminal.
  if (status < 128) WriteScreenToTerminal();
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
  for (int row = 1; row <= kRows; ++row) AppendRowText(row, screen.RowText(row));
  out_ += s.format(s.move_to, screen.CursorRow() - 1, screen.CursorColumn() - 1);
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
  resized = 0;
  ReadSize();
  notice_shown_ = false;
  full_redraw_ = true;
  // While a child's output is on show the menu stays away; the model's text is written
  // anew on the resized screen.
  if (suspended_) shown_text_ = ScreenModel{};
}

void TerminalConsole::Flush() {
  if (int beeps = Screen().TakeBeeps(); beeps > 0) out_ += description_.strings.beep;
  if (suspended_) return FlushSuspended();
  if (TooSmall()) {
    if (!notice_shown_) renderer_.TooSmallNotice(lines_, columns_, out_);
    notice_shown_ = true;
    full_redraw_ = true;
    return Send();
  }
  notice_shown_ = false;
  if (full_redraw_) renderer_.Repaint(Screen(), lines_, columns_, out_);
  full_redraw_ = false;
  renderer_.Update(Screen(), EditingLine(), out_);
  Send();
}

// While a child's output stays on the terminal, new text goes straight onto it, so that
// the menu is not painted back over that output.
void TerminalConsole::FlushSuspended() {
  const ScreenModel& screen = Screen();
  for (int row = 1; row <= kRows; ++row) {
    std::string text = screen.RowText(row);
    if (text != shown_text_.RowText(row)) AppendRowText(row, text);
  }
  shown_text_ = screen;
  Send();
}

void TerminalConsole::Resume() {
  suspended_ = false;
  out_ += description_.strings.enter_ca;
  full_redraw_ = true;
  ReadSize();
}

void TerminalConsole::CheckTerminationSignal() {
  if (termination_signal == 0) return;
  throw ProgramEnd{128 + termination_signal};
}

bool TerminalConsole::WaitForInput(int wait_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  int ready = ::poll(fds, 2, wait_ms);
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) {
    char drain[16];
    while (::read(signal_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  short events = fds[0].revents;
  if (!(events & POLLIN)) {
    if (events & (POLLHUP | POLLERR | POLLNVAL)) throw ProgramEnd{128 + SIGHUP};
    return false;
  }
  ReadTerminal();
  return true;
}

bool TerminalConsole::KeyGetsThrough(const KeyString& key) {
  if (!TooSmall() || suspended_) return true;
  // Nobody can see the menu; only the way out (ESC, then Y) is taken.
  if (key == KeyString{kEscape}) {
    held_escape_ = true;
    return false;
  }
  if (held_escape_ && (key == "Y" || key == "y")) {
    held_escape_ = false;
    next_key_ = key;
    return true;  // the held ESC goes first (the caller returns it), then the Y
  }
  held_escape_ = false;
  return false;
}

KeyString TerminalConsole::NextKey(bool clock_ticks) {
  // A screen cleared after a child's run means the menu is back.
  if (suspended_ && Screen().Clears() != clears_at_run_) Resume();
  for (;;) {
    CheckTerminationSignal();
    if (stop_requested) StopForJobControl();
    if (resized) HandleResize();
    if (clock_due) {
      clock_due = 0;
      StartClock();
      if (clock_ticks) return "";
    }
    if (!next_key_.empty()) return std::exchange(next_key_, KeyString{});
    if (keys_.HasKey()) {
      KeyString key = keys_.TakeKey();
      if (!KeyGetsThrough(key)) continue;
      return next_key_.empty() ? key : KeyString{kEscape};
    }
    // Nothing more to take: the terminal gets the end result of every key taken.
    Flush();
    if (keys_.Pending()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(last_input_at_ + escape_delay_ -
                                                               Clock::now());
      if (left.count() <= 0)
        keys_.Expire();
      else
        WaitForInput(static_cast<int>(left.count()));
      continue;
    }
    if (!clock_running_) {
      // No timer: the wait itself ends when the second turns.
      if (!WaitForInput(clock_ticks ? MillisecondsToNextSecond() : -1) && clock_ticks) return "";
      continue;
    }
    // A signal that lands between the checks above and this read is seen at the next tick
    // of the clock at the latest.
    ReadTerminal();
  }
}

void TerminalConsole::ReadTerminal() {
  char buffer[4096];
  ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    keys_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    last_input_at_ = Clock::now();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  throw ProgramEnd{128 + SIGHUP};  // end of input, or the terminal has gone
}

// One tick at each turn of the wall clock's second, a millisecond after it so that the
// time read then is already the new one. Set anew at every tick: the timer runs on another
// clock than the wall clock.
void TerminalConsole::StartClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long until = 1'000'000'000L - now.tv_nsec + 1'000'000L;
  itimerval tick{};
  tick.it_value.tv_sec = until / 1'000'000'000L;
  tick.it_value.tv_usec = (until % 1'000'000'000L) / 1000;
  clock_running_ = ::setitimer(ITIMER_REAL, &tick, nullptr) == 0;
}

void TerminalConsole::StopClock() {
  itimerval none{};
  ::setitimer(ITIMER_REAL, &none, nullptr);
  clock_running_ = false;
  clock_due = 0;
}

// Ctrl+Z or kill -TSTP: the terminal goes back to the shell's modes and the program stops
// as a job does; once continued (fg) it takes its modes back and redraws. In a process
// group without job control the kernel drops the stop, and the program just redraws.
void TerminalConsole::StopForJobControl() {
  stop_requested = 0;
  if (Restricted()) return;  // a kiosk's terminal never goes back to a parent shell
  ReleaseTerminal();
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  ::raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued. Changes made to the terminal's modes meanwhile (stty) are the shell's own.
  have_shell_modes = ::tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  if (suspended_) {
    // The child's output and the pause line: our modes back, the model's text anew.
    program_modes_ = ProgramModes(shell_modes);
    if (have_shell_modes) SetModes(program_modes_);
    out_ += description_.strings.keypad_on;
    program_modes_on = 1;
    shown_text_ = ScreenModel{};
  } else {
    TakeTerminal();
  }
  ReadSize();
}

KeyString TerminalConsole::PollKey() {
  return NextKey(true);
}

KeyString TerminalConsole::ReadKey() {
  return NextKey(false);
}

void TerminalConsole::RunCommand(const std::string& command_line) {
  ReleaseTerminal();
  suspended_ = true;
  // The child gets the terminal in its normal modes on a cleared screen, cursor at the top.
  out_ += description_.strings.home_and_clear;
  Send();
  for (const std::string& message : directory_messages_) WriteAll(STDERR_FILENO, message + "\n");
  directory_messages_.clear();
  StopClock();  // the child's time is its own
  RunThroughInterpreter(command_line, Restricted());
  StartClock();
  // Our own modes back (raw, no echo, keypad), without painting over the child's output.
  // A child may leave it in any state (raw, hidden cursor, odd colours, alternate screen).
  program_modes_ = ProgramModes(shell_modes);
  if (have_shell_modes) SetModes(program_modes_);
  program_modes_on = 1;
  out_ += description_.strings.keypad_on;
  out_ += description_.strings.reset_attributes;
  Send();
  shown_text_ = Screen();
  clears_at_run_ = Screen().Clears();
  ReadSize();
}

void TerminalConsole::ChangeDirectory(const std::string& directory) {
  std::string message = ChangeDirectoryOf(directory);
  if (!message.empty()) directory_messages_.push_back(message);
}

void TerminalConsole::SelectDrive(const std::string&) {
  // Every drive is the one file tree, whose root the drive part's "cd" has made current.
}

std::string TerminalConsole::DateText() {
  ReadClock();
  return date_text_;
}
std::string TerminalConsole::TimeText() {
  ReadClock();
  return time_text_;
}

// Formatted once a second: every redraw asks for the time.
void TerminalConsole::ReadClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec == clock_second_ && !time_text_.empty()) return;
  clock_second_ = now.tv_sec;
  date_text_ = LocalDateText();
  time_text_ = LocalTimeText();
}
std::uint64_t TerminalConsole::FreeMemoryBytes() {
  // Read at most once a second: the figure stays put between keys typed in quick
  // succession, and a key costs no read of /proc/meminfo.
  auto now = Clock::now();
  if (now - free_memory_read_at_ >= std::chrono::seconds(1)) {
    free_memory_ = AvailableMemoryBytes();
    free_memory_read_at_ = now;
  }
  return free_memory_;
}

std::unique_ptr<ByteSource> TerminalConsole::OpenFileSource(std::string_view name) {
  return OpenNamedFile(name);
}

PrintOutcome TerminalConsole::SubmitPrintJob(const std::string& job) {
  Flush();  // the notice stands while the job is handed over
  StopClock();
  PrintOutcome outcome = SubmitThroughPrintHelper(PrintHelperPath(), job);
  StartClock();
  return outcome;
}

}  // namespace dorvalis

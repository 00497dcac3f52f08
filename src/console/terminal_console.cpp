// The one file that speaks curses.
#include "console/terminal_console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/cp437.h"
#include "console/cups_printer.h"
#include "console/real_world.h"

namespace dorvalis {

namespace {

// Signals that end the program: the handler only notes them; the key wait acts.
volatile std::sig_atomic_t termination_signal = 0;
// Ctrl+Z (or kill -TSTP) while the program has the terminal: the key wait stops it.
volatile std::sig_atomic_t stop_requested = 0;
int signal_pipe[2] = {-1, -1};

// For a crash: the terminal's modes as the program found them, the terminfo strings that
// undo what curses sets (attributes, cursor, keypad, alternate screen), and whether the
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

// Before newterm, so that curses installs no handlers of its own for these signals (it
// only takes those left at their default); its SIGTSTP handler would redraw from inside
// the handler, and over a running child's screen.
void InstallSignalHandlers() {
  if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = NoteTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
  action.sa_handler = NoteStopRequest;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = RestoreTerminalAndDie;
  action.sa_flags = SA_RESETHAND;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS})
    sigaction(s, &action, nullptr);
}

// Collects the terminfo strings that RestoreTerminalAndDie writes.
void PrepareUndoSequence() {
  undo_length = 0;
  for (const char* part :
       {exit_attribute_mode, orig_pair, cursor_normal, keypad_local, exit_ca_mode}) {
    if (!part) continue;
    std::size_t length = std::strlen(part);
    if (undo_length + length > sizeof undo_sequence) break;
    std::memcpy(undo_sequence + undo_length, part, length);
    undo_length += length;
  }
}

// Curses key codes to the keyboard's key strings.
KeyString KeyFromCurses(int code) {
  switch (code) {
    case KEY_UP:
      return ExtendedKey(scan::kUp);
    case KEY_DOWN:
      return ExtendedKey(scan::kDown);
    case KEY_LEFT:
      return ExtendedKey(scan::kLeft);
    case KEY_RIGHT:
      return ExtendedKey(scan::kRight);
    case KEY_HOME:
    case KEY_A1:
      return ExtendedKey(scan::kHome);
    case KEY_END:
    case KEY_C1:
      return ExtendedKey(scan::kEnd);
    case KEY_PPAGE:
    case KEY_A3:
      return ExtendedKey(scan::kPageUp);
    case KEY_NPAGE:
    case KEY_C3:
      return ExtendedKey(scan::kPageDown);
    case KEY_IC:
      return ExtendedKey(scan::kInsert);
    case KEY_DC:
      return ExtendedKey(scan::kDelete);
    case KEY_ENTER:
    case '\n':
    case '\r':
      return KeyString{kEnter};
    case KEY_BACKSPACE:
    case 127:
    case 8:
      return KeyString{kBackspace};
    default:
      break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(10))
    return ExtendedKey(static_cast<char>(scan::kF1 + code - KEY_F(1)));
  if (code == KEY_F(11) || code == KEY_F(12))
    return ExtendedKey(static_cast<char>(133 + code - KEY_F(11)));
  if (code >= 0 && code < 256) return KeyString{static_cast<char>(code)};
  return ExtendedKey(0);  // a key the PC keyboard did not have
}

// PC colour numbers 0-7 to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Stand-ins from curses' line-drawing set where the terminal has no Unicode.
chtype AsciiGlyph(std::uint8_t glyph) {
  switch (glyph) {
    case 196:
      return ACS_HLINE;
    case 205:
      return ACS_HLINE;
    case 179:
    case 186:
      return ACS_VLINE;
    case 218:
    case 201:
      return ACS_ULCORNER;
    case 191:
    case 187:
      return ACS_URCORNER;
    case 192:
    case 200:
      return ACS_LLCORNER;
    case 217:
    case 188:
      return ACS_LRCORNER;
    case 195:
      return ACS_LTEE;
    case 180:
      return ACS_RTEE;
    case 194:
      return ACS_TTEE;
    case 193:
      return ACS_BTEE;
    case 197:
      return ACS_PLUS;
    case 176:
    case 177:
    case 178:
      return ACS_CKBOARD;
    case 219:
      return ACS_BLOCK;
    case 248:
      return ACS_DEGREE;
    case 241:
      return ACS_PLMINUS;
    case 254:
      return ACS_BULLET;
    case 24:
      return ACS_UARROW;
    case 25:
      return ACS_DARROW;
    case 26:
      return ACS_RARROW;
    case 27:
      return ACS_LARROW;
    case 0:
      return ' ';
    default:
      break;
  }
  return glyph >= 32 && glyph < 127 ? glyph : '?';
}

// A row's text, up to its last non-blank, straight onto the terminal at that row (the
// normal screen, outside curses).
void WriteRowText(int row, const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  if (end == std::string::npos) return;
  if (cursor_address) putp(tparm(cursor_address, row - 1, 0));
  std::fputs(Cp437ToUtf8(text.substr(0, end + 1)).c_str(), stdout);
  if (!cursor_address) std::fputc('\n', stdout);
}

bool TerminalTooSmall() {
  return LINES < kRows || COLS < kColumns;
}

}  // namespace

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
  have_shell_modes = ::tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  InstallSignalHandlers();
  std::setlocale(LC_ALL, "");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    why = std::string("unknown terminal type '") + term + "'";
    return nullptr;
  }
  set_term(screen);
  PrepareUndoSequence();
  std::unique_ptr<TerminalConsole> console(new TerminalConsole());
  console->utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  program_modes_on = 1;
  if (has_colors()) {
    start_color();
    // Pair 0 (never used for the model's cells) as the terminal's own colours: the reset
    // that curses sends after every update is then shorter.
    use_default_colors();
    console->bright_colours_ = COLORS >= 16;
    console->pairs_.assign(16 * 8, 0);
  }
  console->too_small_ = TerminalTooSmall();
  // Until curses has once come back from endwin it takes the screen for a plain terminfo
  // user and flushes its output after every cursor move: one write per move. Leaving and
  // taking the screen back once before the first update makes an update one write.
  def_prog_mode();
  endwin();
  return console;
}

TerminalConsole::~TerminalConsole() {
  if (!closed_) Close(1);
}

void TerminalConsole::Close(int status) {
  if (closed_) return;
  closed_ = true;
  // The one place that gives the terminal back. After a child's run curses may already
  // count as ended while the program's modes are on again (reset_prog_mode), and endwin
  // does nothing a second time: so the shell's modes are set explicitly as well.
  if (!isendwin()) endwin();
  reset_shell_mode();
  program_modes_on = 0;
  if (cursor_normal) putp(cursor_normal);
  if (keypad_local) putp(keypad_local);
  // After a signal the screen is left alone; otherwise what the program shows at its end
  // (a cleared screen, a failure report) stays on the terminal.
  if (status < 128) WriteScreenToTerminal();
  std::fflush(stdout);
}

void TerminalConsole::WriteScreenToTerminal() {
  putp(exit_attribute_mode ? exit_attribute_mode : "");
  putp(clear_screen ? clear_screen : "\n");
  const ScreenModel& screen = Screen();
  for (int row = 1; row <= kRows; ++row) WriteRowText(row, screen.RowText(row));
  if (cursor_address)
    putp(tparm(cursor_address, screen.CursorRow() - 1, screen.CursorColumn() - 1));
}

short TerminalConsole::PairFor(int fore, int back) {
  short& pair = pairs_[static_cast<std::size_t>(fore * 8 + back)];
  if (pair == 0 && next_pair_ < COLOR_PAIRS) {
    short curses_fore = kCursesColour[fore & 7];
    if (bright_colours_ && fore > 7) curses_fore = static_cast<short>(curses_fore + 8);
    init_pair(next_pair_, curses_fore, kCursesColour[back]);
    pair = next_pair_++;
  }
  return pair;
}

void TerminalConsole::DrawCells(int row, int first, int last) {
  // One call for the whole run of cells: far cheaper than adding them one by one.
  cchar_t wide[kColumns];
  chtype narrow[kColumns];
  int count = last - first + 1;
  // A cell is its colours' blank with the glyph put in: setcchar only when colours change.
  cchar_t blank{};
  long blank_key = -1;
  for (int column = first; column <= last; ++column) {
    const Cell& cell = Screen().At(row, column);
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (!pairs_.empty()) {
      pair = PairFor(cell.fore, cell.back);
      if (cell.fore > 7 && !bright_colours_) attributes |= A_BOLD;
    } else if (cell.back != 0 && cell.back != 1) {
      attributes |= A_REVERSE;  // no colours: the highlight bar stands out by itself
    }
    if (cell.blink) attributes |= A_BLINK;
    if (utf8_) {
      long key = static_cast<long>(attributes) * 65536 + pair;
      if (key != blank_key) {
        setcchar(&blank, L" ", attributes, pair, nullptr);
        blank_key = key;
      }
      wide[column - first] = blank;
      wide[column - first].chars[0] = static_cast<wchar_t>(Cp437ToUnicode(cell.glyph));
    } else {
      narrow[column - first] = AsciiGlyph(cell.glyph) | attributes | COLOR_PAIR(pair);
    }
  }
  if (utf8_)
    mvadd_wchnstr(row - 1, first - 1, wide, count);
  else
    mvaddchnstr(row - 1, first - 1, narrow, count);
}

// The screen model stands at the top left; the rest of a larger terminal is background.
void TerminalConsole::PaintOutside() {
  const Cell& corner = Screen().At(kRows, 1);
  chtype blank = ' ' | (pairs_.empty() ? 0 : COLOR_PAIR(PairFor(corner.fore, corner.back)));
  for (int row = 0; row < LINES; ++row) {
    for (int column = row < kRows ? kColumns : 0; column < COLS; ++column)
      mvaddch(row, column, blank);
  }
}

void TerminalConsole::DrawTooSmallNotice() {
  erase();
  mvaddstr(0, 0, "Dorvalis needs a terminal of at least 80 x 25.");
  mvprintw(1, 0, "This one is %d x %d: please enlarge it.", COLS, LINES);
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalConsole::Flush() {
  if (suspended_) return FlushSuspended();
  if (int beeps = Screen().TakeBeeps(); beeps > 0) beep();
  if (too_small_) return DrawTooSmallNotice();
  const ScreenModel& screen = Screen();
  if (full_redraw_) {
    PaintOutside();
  } else if (screen.Version() == shown_.Version() && !EditingLine()) {
    return;
  }
  for (int row = 1; row <= kRows; ++row) {
    int first = 1, last = kColumns;
    if (!full_redraw_) {
      while (first <= kColumns && screen.At(row, first) == shown_.At(row, first)) ++first;
      while (last > first && screen.At(row, last) == shown_.At(row, last)) --last;
    }
    if (first <= last) DrawCells(row, first, last);
  }
  shown_ = screen;
  full_redraw_ = false;
  // A hidden cursor is left where the update ends: moving it would only cost bytes.
  leaveok(stdscr, EditingLine() ? FALSE : TRUE);
  if (EditingLine()) {
    move(screen.CursorRow() - 1, screen.CursorColumn() - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

// While a child's output stays on the terminal, new text goes straight onto it, so that
// curses does not paint the menu back over that output.
void TerminalConsole::FlushSuspended() {
  const ScreenModel& screen = Screen();
  if (screen.Version() == shown_.Version()) return;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = screen.RowText(row);
    if (text != shown_.RowText(row)) WriteRowText(row, text);
  }
  std::fflush(stdout);
  shown_ = screen;
}

void TerminalConsole::Resume() {
  suspended_ = false;
  full_redraw_ = true;
  clearok(curscr, TRUE);
  too_small_ = TerminalTooSmall();
}

void TerminalConsole::CheckTerminationSignal() {
  if (termination_signal == 0) return;
  throw ProgramEnd{128 + termination_signal};
}

KeyString TerminalConsole::NextKey(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // A screen cleared after a child's run means the menu is back: curses takes over again.
  if (suspended_ && Screen().Clears() != clears_at_run_) Resume();
  for (;;) {
    CheckTerminationSignal();
    if (stop_requested) StopForJobControl();
    Flush();
    int code = getch();
    if (code == KEY_RESIZE) {
      too_small_ = TerminalTooSmall();
      full_redraw_ = true;
      clearok(curscr, TRUE);
      // While a child's output is on show, curses must not repaint the menu over it (the
      // next getch would refresh the resized window); the model's text is written anew.
      if (suspended_) {
        untouchwin(stdscr);
        shown_ = ScreenModel{};
      }
      continue;
    }
    if (code != ERR) {
      // Keys are not for a screen nobody can see; a child's screen is shown at any size.
      if (too_small_ && !suspended_) continue;
      return KeyFromCurses(code);
    }
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      // Rounded up, so that the wait never ends before the clock's second has turned.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return "";
      wait_ms = static_cast<int>(left.count());
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, wait_ms);
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      char drain[16];
      while (::read(signal_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    // A terminal that has hung up reports POLLHUP together with POLLIN, and reading it
    // gives nothing: getch has just found no key, so the terminal is gone.
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
      throw ProgramEnd{128 + SIGHUP};
  }
}

// Ctrl+Z or kill -TSTP: the terminal goes back to the shell's modes and the program stops
// as a job does; once continued (fg) it takes its modes back and redraws. In a process
// group without job control the kernel drops the stop, and the program just redraws.
void TerminalConsole::StopForJobControl() {
  stop_requested = 0;
  program_modes_on = 0;
  if (isendwin())
    reset_shell_mode();
  else
    endwin();
  std::fflush(stdout);
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  ::raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued. Changes made to the terminal's modes meanwhile (stty) are the shell's own.
  def_shell_mode();
  have_shell_modes = ::tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  if (suspended_) {
    // The child's output and the pause line: the modes back, the model's text anew.
    reset_prog_mode();
    if (keypad_xmit) putp(keypad_xmit);
    shown_ = ScreenModel{};
  } else {
    full_redraw_ = true;  // the next update also restores curses' modes
    clearok(curscr, TRUE);
  }
  too_small_ = TerminalTooSmall();
  program_modes_on = 1;
}

KeyString TerminalConsole::PollKey() {
  return NextKey(MillisecondsToNextSecond());
}

KeyString TerminalConsole::ReadKey() {
  return NextKey(-1);
}

void TerminalConsole::RunCommand(const std::string& command_line) {
  if (!suspended_) {
    def_prog_mode();
    endwin();
    suspended_ = true;
  }
  program_modes_on = 0;  // the child's terminal: a crash meanwhile leaves it alone
  // The child gets the terminal in its normal modes on a cleared screen, cursor at the top.
  putp(exit_attribute_mode ? exit_attribute_mode : "");
  putp(clear_screen ? clear_screen : "");
  std::fflush(stdout);  // cleared before the directory messages, which go out unbuffered
  for (const std::string& message : directory_messages_)
    std::fprintf(stderr, "%s\n", message.c_str());
  directory_messages_.clear();
  RunThroughInterpreter(command_line);
  // Our own modes back (raw, no echo, keypad), without painting over the child's output.
  // A child may leave it in any state (raw, hidden cursor, odd colours, alternate screen).
  reset_prog_mode();
  program_modes_on = 1;
  if (keypad_xmit) putp(keypad_xmit);
  if (exit_attribute_mode) putp(exit_attribute_mode);
  std::fflush(stdout);
  shown_ = Screen();
  clears_at_run_ = Screen().Clears();
}

void TerminalConsole::ChangeDirectory(const std::string& directory) {
  std::string message = ChangeDirectoryOf(directory);
  if (!message.empty()) directory_messages_.push_back(message);
}

void TerminalConsole::SelectDrive(const std::string&) {
  // Every drive is the one file tree, whose root the drive part's "cd" has made current.
}

std::string TerminalConsole::DateText() {
  return LocalDateText();
}
std::string TerminalConsole::TimeText() {
  return LocalTimeText();
}
std::uint64_t TerminalConsole::FreeMemoryBytes() {
  // Read at most once a second: the figure stays put between keys typed in quick
  // succession, and a key costs no read of /proc/meminfo.
  auto now = std::chrono::steady_clock::now();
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
  return SubmitToPrintSystem(job);
}

}  // namespace dorvalis

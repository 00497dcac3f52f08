#include "tmux_session.h"

#include "process_waits.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace dorvalis::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes of the UTF-8 sequence that starts with this byte.
std::size_t SequenceLength(unsigned char lead) {
  // Checked from the highest range down: 0xE2 is below 0xF0, so it gives 3. A stray continuation
  // byte gives 1 like ASCII, so the parser always moves forward.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Colours are held as they were set, not swapped for reverse video, so code 27 needs only to clear
// the flag.
struct SgrState {
  int fore = colour::kDefault;
  int back = colour::kDefault;
  bool bold = false;
  bool reverse = false;
};

// Applies the codes in order, so "1;33;44" gives bold, fore 3 and back 4. Codes not handled below
// are skipped.
void ApplySgr(SgrState& state, const std::string& parameters) {
  std::vector<int> codes;
  std::stringstream in(parameters);
  for (std::string part; std::getline(in, part, ';');)
    codes.push_back(part.empty() ? 0 : std::stoi(part));
  // A bare ESC[m has an empty parameter text, from which getline yields nothing; it means reset,
  // so the 0 is added here.
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    int code = codes[i];
    if (code == 0) {
      state = SgrState{};
    } else if (code == 1) {
      state.bold = true;
    } else if (code == 22) {
      state.bold = false;
    } else if (code == 7) {
      state.reverse = true;
    } else if (code == 27) {
      state.reverse = false;
    } else if (code >= 30 && code <= 37) {
      state.fore = code - 30;
    } else if (code >= 90 && code <= 97) {
      // The bright colours follow the eight normal ones: 93 becomes 11, the same number that
      // 38;5;11 gives.
      state.fore = code - 90 + 8;
    } else if (code == 39) {
      state.fore = colour::kDefault;
    } else if (code >= 40 && code <= 47) {
      state.back = code - 40;
    } else if (code >= 100 && code <= 107) {
      state.back = code - 100 + 8;
    } else if (code == 49) {
      state.back = colour::kDefault;
    } else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (code == 38 ? state.fore : state.back) = codes[i + 2];
      // Steps over the 5 and the colour index. Otherwise the index would be read as a code of its
      // own, and 38;5;1 would also switch bold on.
      i += 2;
    }
  }
}

// Polls because waitpid has no time limit. Either way the child is no longer waited for
// afterwards; status is waitpid's raw value, or -1 if the child was killed here or could not be
// waited for.
void WaitOrKill(pid_t child, Clock::time_point deadline, int& status) {
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return;
    if (done < 0 && errno != EINTR) {
      status = -1;
      return;
    }
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      status = -1;
      return;
    }
    std::this_thread::sleep_for(2ms);
  }
}

// Captures standard output only. One deadline covers both reading and waiting for the end; a
// status of -1 stands for a signal or a timeout, and a failed start returns Finished as it is by
// default.
Finished RunWithPatience(const std::vector<std::string>& argv, std::chrono::milliseconds patience) {
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child. The copy that adddup2 makes
  // on its standard output lacks the flag and survives the exec.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  int error = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  Finished finished;
  if (error != 0) {
    ::close(out[0]);
    return finished;
  }
  const auto deadline = Clock::now() + patience;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd fd{out[0], POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[8192];
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of file. It can arrive because the parent closed its own write end after the
    // spawn; with that still open, each call would last until the deadline.
    if (n <= 0) break;
    finished.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  WaitOrKill(child, deadline, status);
  finished.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

// Records the command's status for WaitForExit, then keeps the pane open.
constexpr const char* kWrapper =
    "sh -c \"$1\"\n"
    "echo $? > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"\n"
    "tmux -S \"$3\" wait-for -S \"$4\"\n"
    "exec sleep 600\n";

}  // namespace

// Rows and columns count from 1. Outside the image a shared default cell is returned, static so
// that the reference stays valid.
const Cell& PaneImage::At(int row, int column) const {
  static const Cell kOutside;
  if (row < 1 || row > static_cast<int>(rows_.size())) return kOutside;
  const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
  if (column < 1 || column > static_cast<int>(cells.size())) return kOutside;
  return cells[static_cast<std::size_t>(column - 1)];
}

std::string PaneImage::Text(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length; ++c) text += At(row, c).glyph;
  return text;
}

// Only trailing spaces are cut, so indentation counts in comparisons and a blank row reads as "".
std::string PaneImage::Row(int row) const {
  std::string text = Text(row, 1, 80);
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Both end columns are included. The colours compared are those after the reverse swap made in
// ParseCapture.
bool PaneImage::Coloured(int row, int first, int last, int fore, int back) const {
  for (int c = first; c <= last; ++c) {
    const Cell& cell = At(row, c);
    if (cell.fore != fore || cell.back != back) return false;
  }
  return true;
}

std::string PaneImage::Dump() const {
  std::string dump;
  for (int row = 1; row <= static_cast<int>(rows_.size()); ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    dump += number + Row(row) + "\n";
  }
  return dump;
}

// Lines beyond the given rows are ignored; missing rows and short lines are filled with default
// cells.
PaneImage ParseCapture(const std::string& captured, int rows, int columns) {
  std::vector<std::vector<Cell>> image(static_cast<std::size_t>(rows));
  // One state serves the whole capture: a colour set on one row still holds on the next until a
  // sequence changes it.
  SgrState state;
  std::size_t row = 0;
  for (std::size_t i = 0; i < captured.size() && row < image.size();) {
    unsigned char byte = static_cast<unsigned char>(captured[i]);
    if (byte == '\n') {
      ++row;
      ++i;
    } else if (byte == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      // Finds the final byte of the sequence. For ESC[1;33m that is the m, and "1;33" goes to
      // ApplySgr; sequences with another final byte are dropped. An unfinished one uses up the
      // rest of the input.
      std::size_t end = i + 2;
      while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7e)) ++end;
      if (end < captured.size() && captured[end] == 'm')
        ApplySgr(state, captured.substr(i + 2, end - i - 2));
      i = end + 1;
    } else {
      std::size_t length = std::min(SequenceLength(byte), captured.size() - i);
      Cell cell;
      cell.glyph = captured.substr(i, length);
      // Reverse is resolved here, so cells hold the colours as seen: fore 3 on back 4 is stored as
      // 4 on 3. With both colours default the swap changes nothing, and only the reverse flag
      // tells.
      cell.fore = state.reverse ? state.back : state.fore;
      cell.back = state.reverse ? state.fore : state.back;
      cell.bold = state.bold;
      cell.reverse = state.reverse;
      image[row].push_back(cell);
      i += length;
    }
  }
  for (auto& cells : image) cells.resize(static_cast<std::size_t>(columns));
  return PaneImage(std::move(image));
}

namespace {

// Whether only root may write the folder, by its owner and mode.
bool RootsAlone(const char* folder) {
  struct stat info {};
  return ::stat(folder, &info) == 0 && info.st_uid == 0 && (info.st_mode & 022) == 0;
}

}  // namespace

TempDir::TempDir() {
  // As root, in a folder of root's alone, where the restricted mode reads a menu file: /tmp
  // is a sticky folder for anyone, which it refuses.
  const bool roots = ::geteuid() == 0 && RootsAlone("/") && RootsAlone("/run");
  char pattern[] = "/run/dorvalis-e2e-XXXXXX";
  if (!roots) std::memcpy(pattern, "/tmp", 4);
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes, bool executable) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the mode changes.
  std::ofstream(path, std::ios::binary) << bytes;
  if (executable) ::chmod(path.c_str(), 0755);
}

void WriteMenuFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  WriteFile(path, bytes);
}

// A file that cannot be opened gives nullopt, an empty one an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Finished RunToEnd(const std::vector<std::string>& argv) {
  return RunWithPatience(argv, kPatience);
}

TmuxSession::TmuxSession(const std::string& command, const std::string& cwd,
                         std::vector<std::pair<std::string, std::string>> env, int rows)
    : socket_(dir_ / "tmux.sock"), status_file_(dir_ / "status") {
  const std::string wrapper = dir_ / "run.sh";
  WriteFile(wrapper, kWrapper);
  // A home of the session's own, so that no menu file of the user's configuration is read.
  std::vector<std::pair<std::string, std::string>> all{{"LANG", "C.UTF-8"},
                                                       {"SHELL", "/bin/sh"},
                                                       {"COMSPEC", ""},
                                                       {"HOME", dir_.Path()},
                                                       {"XDG_CONFIG_HOME", ""}};
  for (auto& [name, value] : env) {
    bool replaced = false;
    for (auto& entry : all)
      if (entry.first == name) entry.second = value, replaced = true;
    if (!replaced) all.emplace_back(name, value);
  }
  std::vector<std::string> arguments{"new-session",        "-d", "-s", "e2e", "-x", "80", "-y",
                                     std::to_string(rows), "-c", cwd};
  for (auto& [name, value] : all) {
    arguments.push_back("-e");
    arguments.push_back(name + "=" + value);
  }
  arguments.push_back("exec sh " + ShellQuoted(wrapper) + " " + ShellQuoted(command) + " " +
                      ShellQuoted(status_file_) + " " + ShellQuoted(socket_) + " " +
                      ShellQuoted(channel_));
  if (Tmux(arguments) != 0) throw std::runtime_error("tmux new-session failed");
}

TmuxSession::~TmuxSession() {
  if (!killed_) Tmux({"kill-server"});
  ::unlink(socket_.c_str());
}

void TmuxSession::KillServer() {
  Tmux({"kill-server"});
  killed_ = true;
}

int TmuxSession::Tmux(std::vector<std::string> arguments, std::string* out) {
  // The socket path keeps this server apart from the user's own, and /dev/null as configuration
  // keeps their settings out.
  arguments.insert(arguments.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
  Finished finished = RunToEnd(arguments);
  if (out) *out = std::move(finished.out);
  return finished.status;
}

// Arguments are tmux key names such as "Enter" or "C-l"; Type sends the same words letter by
// letter.
void TmuxSession::Keys(std::initializer_list<std::string> names) {
  std::vector<std::string> arguments{"send-keys", "-t", "e2e"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  Tmux(arguments);
}

void TmuxSession::Keys(const std::vector<std::string>& names) {
  std::vector<std::string> arguments{"send-keys", "-t", "e2e"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  Tmux(arguments);
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  const std::string tty = Query("#{pane_tty}");
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  const auto deadline = Clock::now() + kPatience;
  winsize size{};
  while (::ioctl(fd, TIOCGWINSZ, &size) == 0 && (size.ws_col != columns || size.ws_row != rows) &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  ::close(fd);
}

std::string TmuxSession::Query(const std::string& format) {
  std::string out;
  Tmux({"display-message", "-t", "e2e", "-p", format}, &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxSession::Type(const std::string& text) {
  Tmux({"send-keys", "-t", "e2e", "-l", text});
}

void TmuxSession::Paste(const std::string& text) {
  Tmux({"set-buffer", "-b", "e2e-paste", "--", text});
  // With -p tmux adds the bracketed-paste marks only if the program has asked for them; -d deletes
  // the buffer afterwards.
  Tmux({"paste-buffer", "-p", "-d", "-b", "e2e-paste", "-t", "e2e"});
}

void TmuxSession::Bytes(const std::string& bytes) {
  std::vector<std::string> arguments{"send-keys", "-t", "e2e", "-H"};
  // Unsigned, so that 0x9b prints as "9b" and is not sign-extended past the two digits that hex
  // has room for.
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    arguments.push_back(hex);
  }
  Tmux(arguments);
}

PaneImage TmuxSession::Capture() {
  std::string captured;
  // -e keeps the colour sequences and -N the trailing spaces, which may carry a background colour.
  Tmux({"capture-pane", "-t", "e2e", "-p", "-e", "-N"}, &captured);
  last_ = ParseCapture(captured);
  return last_;
}

::testing::AssertionResult TmuxSession::WaitFor(const std::string& what,
                                                const std::function<bool(const PaneImage&)>& holds,
                                                std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (holds(Capture())) return ::testing::AssertionSuccess();
    // Checked after the condition, so the pane is looked at least once even with no patience.
    if (Clock::now() > deadline)
      return ::testing::AssertionFailure() << "waited in vain for " << what << "; the pane shows:\n"
                                           << last_.Dump();
    std::this_thread::sleep_for(10ms);
  }
}

::testing::AssertionResult TmuxSession::WaitForRow(int row, const std::string& text,
                                                   std::chrono::milliseconds patience) {
  return WaitFor(
      "row " + std::to_string(row) + " to read \"" + text + "\"",
      [&](const PaneImage& pane) { return pane.Row(row) == text; }, patience);
}

::testing::AssertionResult TmuxSession::WaitForInputRead(std::chrono::milliseconds patience) {
  // Asking tmux for the pane's terminal also makes sure tmux has written out the keys.
  const std::string tty = Query("#{pane_tty}");
  // Opened beside the program only to ask how much input is queued: FIONREAD consumes nothing, and
  // O_NOCTTY keeps this from becoming the test's controlling terminal.
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ::testing::AssertionFailure() << "cannot open " << tty;
  const auto deadline = Clock::now() + patience;
  int waiting = 0;
  bool asked = false;
  while ((asked = ::ioctl(fd, FIONREAD, &waiting) == 0) && waiting > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  ::close(fd);
  if (!asked) return ::testing::AssertionFailure() << "cannot ask " << tty << " for its input";
  if (waiting == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << waiting << " bytes typed into " << tty << " never read";
}

::testing::AssertionResult TmuxSession::WaitForKeyWait(const std::string& name,
                                                       std::chrono::milliseconds patience) {
  const std::string tty = Query("#{pane_tty}");
  const auto deadline = Clock::now() + patience;
  pid_t program = 0;
  while ((program = ProcessOnTerminal(tty, name)) == 0) {
    if (Clock::now() > deadline)
      return ::testing::AssertionFailure() << "no process " << name << " on " << tty;
    std::this_thread::sleep_for(2ms);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return dorvalis::e2e::WaitForKeyWait(program, std::max(left, std::chrono::milliseconds(0)));
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds patience) {
  std::vector<std::string> arguments{"tmux", "-S", socket_, "wait-for", channel_};
  if (RunWithPatience(arguments, patience).status != 0) return std::nullopt;
  // The wrapper renames the finished file into place before it signals, so what is read here is
  // complete.
  std::optional<std::string> text = ReadFile(status_file_);
  if (!text) return std::nullopt;
  // The wrapper's sleep keeps the pane open, so Last() then gives the screen as the command left
  // it.
  Capture();
  return std::stoi(*text);
}

}  // namespace dorvalis::e2e

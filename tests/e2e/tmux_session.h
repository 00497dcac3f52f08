#pragma once
// The real binary in a real terminal: a private tmux server per test, an 80 x 25 pane, keys
// typed with send-keys, the pane read back with capture-pane (text and colours).
#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace dorvalis::e2e {

using namespace std::chrono_literals;

// Long enough for a loaded 2-core machine; only a hang runs into it.
inline constexpr std::chrono::milliseconds kPatience = 10s;

// Terminal colours as tmux numbers them: 0-7 the ANSI colours (4 blue, 3 yellow/brown),
// 8-15 their bright forms, -1 the terminal's default.
namespace colour {
inline constexpr int kDefault = -1, kBlue = 4, kYellow = 3, kBrightYellow = 11, kBrightRed = 9;
}

// One cell of the pane: its glyph (UTF-8) and the colours it is shown in, reverse video
// already resolved.
struct Cell {
  std::string glyph = " ";
  int fore = colour::kDefault;
  int back = colour::kDefault;
  bool bold = false;
  bool reverse = false;  // shown in reverse video (fore and back already swapped)
};

// What the pane shows: 25 rows of 80 cells, rows and columns counted from 1.
class PaneImage {
 public:
  PaneImage() = default;
  explicit PaneImage(std::vector<std::vector<Cell>> rows) : rows_(std::move(rows)) {}

  const Cell& At(int row, int column) const;
  // The row's text without its trailing blanks.
  std::string Row(int row) const;
  // length cells of the row from column (blanks kept).
  std::string Text(int row, int column, int length) const;
  // Whether every cell of the row from column `first` to `last` has these colours.
  bool Coloured(int row, int first, int last, int fore, int back) const;
  // The rows as text, numbered, for failure messages.
  std::string Dump() const;

 private:
  std::vector<std::vector<Cell>> rows_;
};

// Parses `capture-pane -p -e -N` output; the SGR state carries over from line to line.
PaneImage ParseCapture(const std::string& captured, int rows = 25, int columns = 80);

// A fresh folder, removed with everything in it: under /tmp, or as root under /run, so
// that the restricted mode reads the menu files of root's in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes a file of the lines, each ended by CR LF.
void WriteMenuFile(const std::string& path, const std::vector<std::string>& lines);
void WriteFile(const std::string& path, const std::string& bytes, bool executable = false);
std::optional<std::string> ReadFile(const std::string& path);
// Single-quoted for the shell.
std::string ShellQuoted(const std::string& text);

// Runs argv to its end; what it wrote to standard output and error; its exit status, or
// -1 when it did not exit normally or outlived the patience.
struct Finished {
  int status = -1;
  std::string out;
};
Finished RunToEnd(const std::vector<std::string>& argv);

class TmuxSession {
 public:
  // Starts a fresh tmux server of its own with one 80 x `rows` pane whose shell command runs
  // `command` (a shell command line) in folder `cwd` through a wrapper that records the
  // exit status. `env` adds to the pane's environment (LANG=C.UTF-8 and SHELL=/bin/sh are
  // always set, COMSPEC and XDG_CONFIG_HOME set to empty and HOME to a folder of the
  // session's own unless given). A program that reads the size once at its start (a screen
  // reader's terminal) needs the pane's rows from the first.
  TmuxSession(const std::string& command, const std::string& cwd,
              std::vector<std::pair<std::string, std::string>> env = {}, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux's names (Up, Down, Escape, Enter, BSpace, ...).
  void Keys(std::initializer_list<std::string> names);
  void Keys(const std::vector<std::string>& names);
  // Literal text, typed character by character.
  void Type(const std::string& text);
  // Raw bytes, handed to the terminal in one write as they stand: key sequences exactly as
  // some terminal would send them, whatever mode the program has set.
  void Bytes(const std::string& bytes);
  // Text pasted as a terminal pastes it: inside bracketed paste's markers when the program
  // in the pane has asked for them.
  void Paste(const std::string& text);
  // The window's new size in columns and rows; returns once the pane's terminal has it (tmux
  // may resize the terminal later than the window), so that its programs have been told.
  void Resize(int columns, int rows);
  // A tmux format expanded for the pane (#{cursor_flag}, #{alternate_on}, #{pane_tty}...).
  std::string Query(const std::string& format);

  PaneImage Capture();
  // Polls the pane every ~10 ms until the predicate holds; on failure the message names
  // what was awaited and shows the last picture.
  ::testing::AssertionResult WaitFor(const std::string& what,
                                     const std::function<bool(const PaneImage&)>& holds,
                                     std::chrono::milliseconds patience = kPatience);
  ::testing::AssertionResult WaitForRow(int row, const std::string& text,
                                        std::chrono::milliseconds patience = kPatience);
  // Waits until the program has read everything typed so far: the pane's input queue is
  // empty. Keys that show nothing can then be known to be taken before what comes next.
  ::testing::AssertionResult WaitForInputRead(std::chrono::milliseconds patience = kPatience);
  // Waits until the program of this name on the pane's terminal has acted on all it was
  // given and sleeps waiting for a key (process_waits.h): a condition, not a fixed time,
  // for "nothing more will happen until the next key".
  ::testing::AssertionResult WaitForKeyWait(const std::string& name = "dorvalis",
                                            std::chrono::milliseconds patience = kPatience);
  // The exit status of the command, once it has ended (nullopt after the patience).
  std::optional<int> WaitForExit(std::chrono::milliseconds patience = kPatience);

  const PaneImage& Last() const { return last_; }

  // Ends the server and with it the pane: the terminal closes under its programs, as when a
  // window is closed or a connection drops.
  void KillServer();

 private:
  int Tmux(std::vector<std::string> arguments, std::string* out = nullptr);

  TempDir dir_;
  std::string socket_;
  std::string status_file_;
  std::string channel_ = "dorvalis-ended";
  bool killed_ = false;  // the server has been ended
  PaneImage last_;
};

}  // namespace dorvalis::e2e

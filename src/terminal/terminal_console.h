#pragma once
// The real console: the screen model shown on the terminal by our renderer over its
// terminfo description, keys read from the terminal, commands run through the command
// interpreter, the print helper program for the printer (only it loads the print system).
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "system/real_world.h"
#include "terminal/child_handover.h"
#include "terminal/key_reader.h"
#include "terminal/renderer.h"
#include "terminal/small_terminal_keys.h"
#include "terminal/status_clock.h"
#include "terminal/terminal_options.h"
#include "terminal/terminfo.h"

namespace dorvalis {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal; null, with the reason in why, when there is no usable one.
  static std::unique_ptr<TerminalConsole> Open(std::string* why, const TerminalOptions& options);
  ~TerminalConsole() override;

  // Gives the terminal back after the program has ended with the status, in its normal
  // modes. At the quit (0) the menu's alternate screen is cleared and left, so the screen
  // from before the start is back; after a report (1) what the screen shows stays on the
  // terminal's normal screen; after a signal the normal screen is left alone.
  void Close(int status);
  // Where the menu file is read from, at start-up and at each reload (by default the
  // current folder alone).
  void LookForMenuFile(MenuFileLookup lookup) { menu_lookup_ = std::move(lookup); }

  // Restricted: the orphans that items leave, which this process has adopted, are reaped as
  // they end, while the menu waits as while an item runs. False, with the cause, when the
  // signal cannot be watched.
  bool ReapOrphans(std::string* cause);

  KeyString PollKey() override;
  std::int64_t IdleMilliseconds() override;
  RunEnd RunCommand(const std::string& command_line) override;
  void ChangeDirectory(const std::string& directory) override;
  void SelectDrive(const std::string& drive_part) override;
  std::string DateText() override;
  std::string TimeText() override;
  std::uint64_t FreeMemoryBytes() override;

 protected:
  KeyString ReadKey() override;
  KeyString ReadKeyOrTick() override;
  std::unique_ptr<ByteSource> OpenFileSource(std::string_view name) override;
  std::unique_ptr<DropInFolder> ReadDropInFolder() override;
  std::unique_ptr<ByteSource> OpenDropInSource(const std::string& path) override;
  PrintOutcome SubmitPrintJob(const std::string& job) override;

 private:
  using Clock = std::chrono::steady_clock;
  TerminalConsole(TerminalDescription description, const TerminalOptions& options);

  // --- Keys: the wait, the input, the escape delay.
  // Who waits: the menu (which takes mouse reports when asked for them) or a question or
  // prompt; and whether the clock's tick ends the wait.
  struct KeyWait {
    bool menu = false;
    bool ends_at_tick = false;
  };
  // A key, or empty when the wait ends at a tick and the clock's second turns first. Shows
  // the screen first when no key is waiting.
  KeyString NextKey(KeyWait wait);
  // Waits up to wait_ms (-1: no limit) for input, a signal or the clock's tick, and reads
  // what the terminal has sent; true when it read something.
  bool WaitForInput(int wait_ms);
  void TakeInput(std::size_t length);
  void CheckTerminationSignal();
  // The terminal has hung up or gone: the run record notes it, and the program ends with
  // 128 + SIGHUP, writing nothing more to a terminal that has gone.
  [[noreturn]] void EndForHangup(bool terminal_gone);

  // --- The screen on the terminal.
  void Flush();
  void FlushChildScreen();
  void HandleResize();
  void ReadSize();
  void AppendRowText(int row, const std::string& text);
  void WriteScreenToTerminal();
  void Send();  // writes out_ to the terminal
  bool TooSmall() const { return lines_ < kLeastLines || columns_ < kColumns; }

  // --- The terminal's modes, and who has it.
  void TakeTerminal();  // our modes: raw, keypad transmit
  // The shell's modes (without their Ctrl+Z for the start of a job), the terminal's
  // defaults, the normal screen; the renderer's picture is the caller's to forget where the
  // menu comes back.
  void ReleaseTerminal(bool for_job_start = false);
  void Resume();  // the menu back after a child's output
  void StopForJobControl();
  // Around a child: the terminal in the shell's modes on a cleared screen (Ctrl+Z off until
  // a job's child runs the new program), then back in ours with whatever the child set
  // undone and the keys typed meanwhile discarded.
  void HandTerminalToChild(bool as_job);
  void TakeTerminalFromChild();

  TerminalOptions options_;
  TerminalDescription description_;
  Renderer renderer_;
  KeyReader keys_;
  std::string out_;  // bytes for the terminal, written at once
  TerminalModes modes_;
  // The display is in one of three states:
  // - the menu on screen: ours, drawn by the renderer from the model, on the alternate
  //   screen where there is one;
  // - a child's output on screen (child_screen_.Shown()): the normal screen as the child
  //   left it, the pause written after it;
  // - the small-terminal notice (notice_shown_, in a terminal too small, no child's output).
  ChildScreen child_screen_;
  bool full_redraw_ = true;    // the next update paints the whole terminal
  bool notice_shown_ = false;  // the small-terminal notice is on the terminal
  SmallTerminalKeys small_keys_;
  int lines_ = kRows, columns_ = kColumns;
  bool closed_ = false;
  bool start_up_memory_given_back_ = false;  // before the first wait for a key
  bool terminal_gone_ = false;               // hung up: nothing more is written to it
  bool reaps_orphans_ = false;               // adopted orphans are reaped as they end
  StatusClock clock_;
  char input_[4096];                              // what one read of the terminal brings
  Clock::time_point last_key_at_ = Clock::now();  // or the end of the last command
  Clock::time_point last_input_at_{};
  std::vector<std::string> directory_messages_;  // to show on the child's screen
  MenuFileLookup menu_lookup_{.named_file = "", .folders = {"."}, .current_folder = ""};
  std::string menu_file_path_;  // of the menu file opened last, from the root
};

}  // namespace dorvalis

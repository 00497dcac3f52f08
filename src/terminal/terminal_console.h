#pragma once
// The real console: the screen model shown on the terminal by our renderer over its
// terminfo description, keys read from the terminal, commands run through the command
// interpreter, CUPS for the printer.
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/key_reader.h"
#include "terminal/renderer.h"
#include "terminal/terminfo.h"

namespace dorvalis {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal; null, with the reason in why, when there is no usable one.
  static std::unique_ptr<TerminalConsole> Open(std::string* why);
  ~TerminalConsole() override;

  // Gives the terminal back after the program has ended with the status: what the screen
  // shows stays on the terminal's normal screen, with the terminal in its normal modes.
  void Close(int status);

  KeyString PollKey() override;
  void RunCommand(const std::string& command_line) override;
  void ChangeDirectory(const std::string& directory) override;
  void SelectDrive(const std::string& drive_part) override;
  std::string DateText() override;
  std::string TimeText() override;
  std::uint64_t FreeMemoryBytes() override;

 protected:
  KeyString ReadKey() override;
  std::unique_ptr<ByteSource> OpenFileSource(std::string_view name) override;
  PrintOutcome SubmitPrintJob(const std::string& job) override;

 private:
  using Clock = std::chrono::steady_clock;
  explicit TerminalConsole(TerminalDescription description);

  // A key, or empty when clock_ticks and the clock's second turns first. Shows the screen
  // first when no key is waiting.
  KeyString NextKey(bool clock_ticks);
  void StartClock();
  bool SetNextTick();
  void StopClock();
  // Keys of a terminal too small to show the menu: only ESC and then Y get through.
  bool KeyGetsThrough(const KeyString& key);
  // Waits up to wait_ms (-1: no limit) for input, a signal or the clock's tick, and reads
  // what the terminal has sent; true when it read something.
  bool WaitForInput(int wait_ms);
  void TakeInput(std::size_t length);
  void Flush();
  void FlushChildScreen();
  void AppendOutputLine(int row, const std::string& text);
  void MoveOutputDownTo(int row);
  void Resume();
  void TakeTerminal();     // our modes: raw, keypad transmit
  void ReleaseTerminal();  // the shell's modes, the terminal's defaults, the normal screen
  // Around a child: the terminal in the shell's modes on a cleared screen, then back in
  // ours with whatever the child set undone and the keys typed meanwhile discarded.
  void HandTerminalToChild();
  void TakeTerminalFromChild();
  // Undoes scroll region and origin mode, which move the cursor: to place when known, else
  // back to where it was.
  void ResetRegion(const std::optional<CursorPlace>& place);
  // Where the terminal's cursor is, as it reports it when asked; reads and drops input.
  std::optional<CursorPlace> AskCursorPlace();
  void HandleResize();
  void ReadSize();
  void CheckTerminationSignal();
  void StopForJobControl();
  void AppendRowText(int row, const std::string& text);
  void WriteScreenToTerminal();
  void Send();  // writes out_ to the terminal

  bool TooSmall() const { return lines_ < kRows || columns_ < kColumns; }

  TerminalDescription description_;
  Renderer renderer_;
  KeyReader keys_;
  std::string out_;  // bytes for the terminal, written at once
  termios shell_modes_{};
  bool have_shell_modes_ = false;
  termios program_modes_{};
  // The display is in one of three states, which these flags encode:
  // - the menu on screen: ours, drawn by the renderer from the model, on the alternate
  //   screen where there is one (neither suspended_ nor the notice);
  // - a child's output on screen (suspended_): the normal screen as the child left it;
  //   what the model gains meanwhile (the pause) is written after the child's output, where
  //   its cursor stood, as a shell would write it; the menu returns once the model is
  //   cleared;
  // - the small-terminal notice (notice_shown_, in a terminal too small, not suspended_).
  bool suspended_ = false;
  bool full_redraw_ = true;    // the next update paints the whole terminal
  bool notice_shown_ = false;  // the small-terminal notice is on the terminal
  // While suspended_: the model as the child's run left it, the model's text last written,
  // and the model row that stands for the terminal cursor's line.
  // Made at the first child's run: a run of the menu alone costs neither, not even a page.
  std::unique_ptr<ScreenModel> run_end_text_, shown_text_;
  int output_row_ = 1;
  std::uint64_t clears_at_run_ = 0;  // the screen's clear count when the child ended
  int lines_ = kRows, columns_ = kColumns;
  bool held_escape_ = false;  // an ESC at the small-terminal notice, waiting for its Y
  KeyString next_key_;        // a key let through after the held ESC
  bool closed_ = false;
  bool clock_running_ = false;  // the interval timer ticks at each second
  // A tick has come since the time, and the free memory, were last read.
  bool clock_read_due_ = true, memory_read_due_ = true;
  char input_[4096];  // what one read of the terminal brings
  std::chrono::milliseconds escape_delay_{25};
  Clock::time_point last_input_at_{};
  std::vector<std::string> directory_messages_;  // to show on the child's screen
  void ReadClock();
  long clock_second_ = 0;  // the second that date_text_ and time_text_ show
  std::string date_text_, time_text_;
  std::uint64_t free_memory_ = 0;  // bytes, as last read
  Clock::time_point free_memory_read_at_{};
};

}  // namespace dorvalis

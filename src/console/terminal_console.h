#pragma once
// The real console: the screen model shown on the terminal by our renderer over its
// terminfo description, keys read from the terminal, commands run through the command
// interpreter, CUPS for the printer.
#include <termios.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/key_reader.h"
#include "console/renderer.h"
#include "console/terminfo.h"

namespace dorvalis {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal; null, with the reason in why, when there is no usable one.
  static std::unique_ptr<TerminalConsole> Open(std::string& why);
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
  // Reads what the terminal has sent, blocking until it sends something or a signal comes.
  void ReadTerminal();
  void StartClock();
  void StopClock();
  // Keys of a terminal too small to show the menu: only ESC and then Y get through.
  bool KeyGetsThrough(const KeyString& key);
  // Waits up to wait_ms (-1: no limit) for input or a signal, and reads what the terminal
  // has sent; true when it read something.
  bool WaitForInput(int wait_ms);
  void Flush();
  void FlushSuspended();
  void Resume();
  void TakeTerminal();     // our modes: raw, keypad transmit
  void ReleaseTerminal();  // the shell's modes, the normal screen, attributes off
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
  termios program_modes_{};
  // The display is in one of three states: the menu (ours, drawn by the renderer, on the
  // alternate screen where there is one), a child's output (suspended_: the normal screen
  // with the child's output, new text written straight onto it), or the small-terminal
  // notice (too_small_ without suspended_).
  bool suspended_ = false;
  bool full_redraw_ = true;          // the next update paints the whole terminal
  bool notice_shown_ = false;        // the small-terminal notice is on the terminal
  ScreenModel shown_text_;           // while suspended_: the model's text last written
  std::uint64_t clears_at_run_ = 0;  // the screen's clear count when the child ended
  int lines_ = kRows, columns_ = kColumns;
  bool held_escape_ = false;  // an ESC at the small-terminal notice, waiting for its Y
  KeyString next_key_;        // a key let through after the held ESC
  bool closed_ = false;
  bool clock_running_ = false;  // a timer ticks at each turn of the second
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

#pragma once
// The real console: the screen model shown on the terminal through curses, keys from the
// terminal, commands run through the command interpreter, CUPS for the printer.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"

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
  TerminalConsole() = default;
  // A key, or empty when timeout_ms (-1: none) passes first. Shows the screen first.
  KeyString NextKey(int timeout_ms);
  void Flush();
  void FlushSuspended();
  void Resume();
  void DrawCells(int row, int first, int last);  // columns first-last of the row
  void DrawTooSmallNotice();
  void PaintOutside();
  short PairFor(int fore, int back);
  void CheckTerminationSignal();
  void StopForJobControl();
  void WriteScreenToTerminal();

  ScreenModel shown_;                // what the terminal shows of the model
  bool full_redraw_ = true;          // the terminal shows nothing of the model yet
  bool suspended_ = false;           // a child had the terminal; curses has not taken it back
  std::uint64_t clears_at_run_ = 0;  // the screen's clear count when the child ended
  bool too_small_ = false;           // the terminal is smaller than 80 x 25
  bool closed_ = false;
  bool utf8_ = false;            // glyphs as Unicode, else curses' line-drawing set
  bool bright_colours_ = false;  // 16 colours, else bold for the bright ones
  std::vector<short> pairs_;     // colour pair of (fore, back), 0 = none yet
  short next_pair_ = 1;
  std::vector<std::string> directory_messages_;  // to show on the child's screen
  std::uint64_t free_memory_ = 0;                // bytes, as last read
  std::chrono::steady_clock::time_point free_memory_read_at_{};
};

}  // namespace dorvalis

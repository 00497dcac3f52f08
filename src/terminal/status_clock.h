#pragma once
// The status line's clock: a repeating timer on the wall clock that ticks just after each turn of
// its second, and the date, time and free memory read at its ticks, so that a key between ticks
// reads no clock and no /proc/meminfo.
#include <chrono>
#include <cstdint>
#include <string>

namespace dorvalis {

class StatusClock {
 public:
  // Sets the timer going; a tick from before is no news.
  void Start();
  // Start after a child's run: the time is read anew, the free memory keeps the figure
  // last read until the next tick. Read right after a process has ended, /proc/meminfo
  // takes about 0.1 ms, most of the way from the child's exit to the menu redrawn; the
  // child's memory is given back by then, so the figure from before its run stands.
  void StartAfterRun();
  // No ticks, while a child or the printer has the time.
  void Stop();
  // A tick came: the figures are read again when next asked.
  void NoteTick();
  // Whether the timer ticks; without it, the key wait itself ends at the second's turn.
  bool Running() const { return running_; }

  const std::string& DateText();  // MM-DD-YYYY
  const std::string& TimeText();  // HH:MM:SS
  std::uint64_t FreeMemoryBytes();

 private:
  void ReadClock();

  bool running_ = false;
  // A tick has come since the time, and the free memory, were last read.
  bool clock_read_due_ = true, memory_read_due_ = true;
  long second_ = 0;  // the second that date_text_ and time_text_ show
  std::string date_text_, time_text_;
  std::uint64_t free_memory_ = 0;  // bytes, as last read
  std::chrono::steady_clock::time_point free_memory_read_at_{};
};

}  // namespace dorvalis

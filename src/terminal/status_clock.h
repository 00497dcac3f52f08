#pragma once
// The status line's clock: the date, time and free memory as last read. No timer: the key
// wait itself ends just after each turn of the wall clock's second, so that an idle session
// costs one wake-up and one write a second, with no signal and no timer to set again.
#include <chrono>
#include <cstdint>
#include <string>

namespace dorvalis {

class StatusClock {
 public:
  // The figures are read anew when next asked.
  void Start();
  // Start after a child's run: the time is read anew, the free memory keeps the figure
  // last read for a second more. Read right after a process has ended, /proc/meminfo takes
  // about 0.1 ms, most of the way from the child's exit to the menu redrawn; the child's
  // memory is given back by then, so the figure from before its run stands.
  void StartAfterRun();

  const std::string& DateText();  // MM-DD-YYYY
  const std::string& TimeText();  // HH:MM:SS
  std::uint64_t FreeMemoryBytes();

 private:
  void ReadClock();

  long second_ = 0;  // the second that date_text_ and time_text_ show
  std::string date_text_, time_text_;
  bool have_free_memory_ = false;
  std::uint64_t free_memory_ = 0;  // bytes, as last read
  std::chrono::steady_clock::time_point free_memory_read_at_{};
};

}  // namespace dorvalis

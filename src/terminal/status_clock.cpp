#include "terminal/status_clock.h"

#include <time.h>

#include "system/real_world.h"

namespace dorvalis {

void StatusClock::Start() {
  time_text_.clear();
  have_free_memory_ = false;
}

void StatusClock::StartAfterRun() {
  const bool had_free_memory = have_free_memory_;
  Start();
  if (!had_free_memory) return;
  have_free_memory_ = true;
  free_memory_read_at_ = std::chrono::steady_clock::now();
}

const std::string& StatusClock::DateText() {
  ReadClock();
  return date_text_;
}

const std::string& StatusClock::TimeText() {
  ReadClock();
  return time_text_;
}

// Formatted once a second: every redraw asks for the time, and the clock read itself is
// the C library's, without a system call.
void StatusClock::ReadClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec == second_ && !time_text_.empty()) return;
  second_ = now.tv_sec;
  LocalDateAndTimeText(now.tv_sec, date_text_, time_text_);
}

std::uint64_t StatusClock::FreeMemoryBytes() {
  // Read at most once a second: the figure stays put between keys typed in quick
  // succession, and most keys cost no read of /proc/meminfo.
  auto now = std::chrono::steady_clock::now();
  if (!have_free_memory_ || now - free_memory_read_at_ >= std::chrono::seconds(1)) {
    free_memory_ = AvailableMemoryBytes();
    free_memory_read_at_ = now;
    have_free_memory_ = true;
  }
  return free_memory_;
}

}  // namespace dorvalis

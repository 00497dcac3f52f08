#include "terminal/status_clock.h"

#include <sys/time.h>
#include <time.h>

#include <utility>

#include "system/real_world.h"
#include "terminal/terminal_signals.h"

namespace dorvalis {

namespace {

// How long after the turn of a second its tick comes: more than the wall clock can gain on
// the timer's clock in a second while it is slewed.
constexpr long kTickLateUs = 1000;

// A tick just after the next turn of the wall clock's second, so that the time read then is
// already the new one. The timer counts elapsed time, not the wall clock's: each tick sets
// the next from the wall clock, so the ticks stay on its seconds when it is set or slewed.
bool SetNextTick() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long wait_us = (1000000000L - now.tv_nsec) / 1000 + kTickLateUs;
  itimerval tick{};
  tick.it_value.tv_sec = wait_us / 1000000;
  tick.it_value.tv_usec = wait_us % 1000000;
  return ::setitimer(ITIMER_REAL, &tick, nullptr) == 0;
}

}  // namespace

void StatusClock::Start() {
  running_ = SetNextTick();
  terminal_signals::TakeTick();
  clock_read_due_ = memory_read_due_ = true;
}

void StatusClock::StartAfterRun() {
  const bool memory_due = memory_read_due_;  // a tick came before the run, or none was read
  Start();
  memory_read_due_ = memory_due;
}

void StatusClock::Stop() {
  itimerval none{};
  ::setitimer(ITIMER_REAL, &none, nullptr);
  running_ = false;
  terminal_signals::TakeTick();
}

void StatusClock::NoteTick() {
  clock_read_due_ = memory_read_due_ = true;
  if (running_) running_ = SetNextTick();
}

const std::string& StatusClock::DateText() {
  ReadClock();
  return date_text_;
}

const std::string& StatusClock::TimeText() {
  ReadClock();
  return time_text_;
}

// Formatted once a second: every redraw asks for the time. While the timer runs, the time
// shown changes only at its ticks, and a key reads no clock at all.
void StatusClock::ReadClock() {
  if (running_ && !clock_read_due_) return;
  clock_read_due_ = false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec == second_ && !time_text_.empty()) return;
  second_ = now.tv_sec;
  date_text_ = LocalDateText();
  time_text_ = LocalTimeText();
}

std::uint64_t StatusClock::FreeMemoryBytes() {
  // Read at most once a second: the figure stays put between keys typed in quick
  // succession, and a key costs no read of /proc/meminfo.
  if (running_) {
    if (std::exchange(memory_read_due_, false)) free_memory_ = AvailableMemoryBytes();
    return free_memory_;
  }
  auto now = std::chrono::steady_clock::now();
  if (now - free_memory_read_at_ >= std::chrono::seconds(1)) {
    free_memory_ = AvailableMemoryBytes();
    free_memory_read_at_ = now;
  }
  return free_memory_;
}

}  // namespace dorvalis

#include "terminal/status_clock.h"

#include <signal.h>
#include <time.h>

#include <utility>

#include "system/real_world.h"
#include "terminal/terminal_signals.h"

namespace dorvalis {

namespace {

// How long after the turn of a second its tick comes, so that the time read then is
// already the new one.
constexpr long kTickLateNs = 1000000;

timer_t tick_timer;
bool have_tick_timer = false;

// A tick just after each turn of the wall clock's second, from a timer on the wall clock
// itself: absolute and repeating, so that its ticks stay on the seconds when the clock is
// set or slewed, and a tick sets nothing again.
bool ArmTicks() {
  if (!have_tick_timer) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (::timer_create(CLOCK_REALTIME, &event, &tick_timer) != 0) return false;
    have_tick_timer = true;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  itimerspec ticks{};
  ticks.it_value = {now.tv_sec + 1, kTickLateNs};
  ticks.it_interval = {1, 0};
  return ::timer_settime(tick_timer, TIMER_ABSTIME, &ticks, nullptr) == 0;
}

void DisarmTicks() {
  if (!have_tick_timer) return;
  itimerspec none{};
  ::timer_settime(tick_timer, 0, &none, nullptr);
}

}  // namespace

void StatusClock::Start() {
  running_ = ArmTicks();
  terminal_signals::TakeTick();
  clock_read_due_ = memory_read_due_ = true;
}

void StatusClock::StartAfterRun() {
  const bool memory_due = memory_read_due_;  // a tick came before the run, or none was read
  Start();
  memory_read_due_ = memory_due;
}

void StatusClock::Stop() {
  DisarmTicks();
  running_ = false;
  terminal_signals::TakeTick();
}

void StatusClock::NoteTick() {
  clock_read_due_ = memory_read_due_ = true;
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
  LocalDateAndTimeText(now.tv_sec, date_text_, time_text_);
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

// Cores of their own: the harness on one core, the program and its floor (which run in
// turns) on another, both at SCHED_FIFO where the system allows it, so that the other work
// on a busy machine neither takes their core nor moves them between cores mid-figure.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench.h"

namespace bench {

namespace {

cpu_set_t programs_core, idle_sessions_cores;
bool pinned = false;
bool idle_placement = false;
// Above every normal process; below the kernel's own real-time threads (50 and up).
constexpr int kPriority = 10;

cpu_set_t One(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return set;
}

// The last two cores this process may use: the first ones take the interrupts and most
// of what the system starts.
bool ChooseCores(const std::string& cpus, int* harness, int* programs) {
  if (cpus != "auto") return std::sscanf(cpus.c_str(), "%d,%d", harness, programs) == 2;
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  *harness = *programs = -1;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && *harness < 0; --cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    if (*programs < 0)
      *programs = cpu;
    else
      *harness = cpu;
  }
  return *harness >= 0;
}

}  // namespace

std::string PinToCores(const std::string& cpus) {
  if (cpus == "off") return "Cores: not pinned (--cpus off), normal scheduling.";
  int harness = -1, programs = -1;
  if (!ChooseCores(cpus, &harness, &programs))
    return "Cores: not pinned (fewer than two cores, or --cpus not H,P), normal scheduling.";
  cpu_set_t allowed;
  ::sched_getaffinity(0, sizeof allowed, &allowed);
  cpu_set_t own = One(harness);
  if (::sched_setaffinity(0, sizeof own, &own) != 0)
    return Format("Cores: not pinned (core %d: %s), normal scheduling.", harness,
                  std::strerror(errno));
  programs_core = One(programs);
  idle_sessions_cores = allowed;
  CPU_CLR(harness, &idle_sessions_cores);
  pinned = true;
  sched_param priority{};
  priority.sched_priority = kPriority;
  // Children inherit the policy; the idle sessions are put back to the normal one.
  std::string policy =
      ::sched_setscheduler(0, SCHED_FIFO, &priority) == 0
          ? Format("SCHED_FIFO priority %d", kPriority)
          : Format("normal scheduling (SCHED_FIFO not allowed: %s)", std::strerror(errno));
  return Format("Cores: the harness on core %d, the programs and their floors on core %d, %s.",
                harness, programs, policy.c_str());
}

void PlaceChild() {
  if (!pinned) return;
  if (!idle_placement) {
    ::sched_setaffinity(0, sizeof programs_core, &programs_core);
    return;
  }
  sched_param normal{};
  ::sched_setscheduler(0, SCHED_OTHER, &normal);
  ::sched_setaffinity(0, sizeof idle_sessions_cores, &idle_sessions_cores);
}

void PlaceAndExec(const std::vector<std::string>& argv) {
  PlaceChild();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  _exit(127);
}

IdleSessionPlacement::IdleSessionPlacement() {
  idle_placement = true;
}

IdleSessionPlacement::~IdleSessionPlacement() {
  idle_placement = false;
}

}  // namespace bench

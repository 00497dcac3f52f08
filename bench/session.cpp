// A program in its own pseudo-terminal, its output awaited; its /proc figures.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <time.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "bench.h"

namespace bench {

// Collects output from now on until done holds for it and nothing more has come for the
// quiet time, or until timeout_ms passes.
Reply Await(Session& s, const Done& done, int timeout_ms, int quiet_ms) {
  Reply r;
  std::size_t start = s.out.size();
  TimePoint deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto quiet = std::chrono::milliseconds(quiet_ms);
  if (done(std::string_view())) {  // nothing awaited: only the quiet
    r.complete = true;
    r.last = Clock::now();
  }
  for (;;) {
    TimePoint now = Clock::now();
    TimePoint until = r.complete ? std::min(r.last + quiet, deadline) : deadline;
    if (now >= until) break;
    long wait_us = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count();
    Read read{};
    if (!s.Pump(wait_us, &read)) break;
    if (read.bytes == 0) continue;
    if (r.bytes == 0) r.first = read.time;
    r.last = read.time;
    r.bytes += read.bytes;
    r.reads.push_back(read);
    if (!r.complete) r.complete = done(std::string_view(s.out).substr(start));
  }
  r.text = s.out.substr(start);
  return r;
}

void Drain(Session& s, int quiet_ms) {
  Await(
      s, [](std::string_view) { return true; }, 2000, quiet_ms);
}

// Waits, reading, until the wall clock is between from_ms and to_ms into a second.
void InSecondWindow(Session& s, long from_ms, long to_ms) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long ms = now.tv_nsec / 1000000;
  if (ms < from_ms || ms > to_ms) {
    long sleep_ms = ms < from_ms ? from_ms - ms : 1000 + from_ms - ms;
    Await(
        s, [](std::string_view) { return false; }, static_cast<int>(sleep_ms));
  }
  Drain(s, 3);
}

// Keys go out well inside a wall-clock second, away from the clock's update.
void AwayFromSecondTurn(Session& s) {
  InSecondWindow(s, 40, 850);
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Separate bursts of output: reads more than kBurstGapMs apart.
int Bursts(const Reply& r) {
  int bursts = r.reads.empty() ? 0 : 1;
  for (std::size_t i = 1; i < r.reads.size(); ++i)
    if (Ms(r.reads[i - 1].time, r.reads[i].time) >= kBurstGapMs) ++bursts;
  return bursts;
}

long StatusField(const std::string& path, const char* field) {
  std::ifstream in(path);
  std::string line;
  std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}

ProcSample SampleProcess(pid_t pid, bool switches) {
  ProcSample sample;
  std::string base = "/proc/" + std::to_string(pid);
  sample.writes = StatusField(base + "/io", "syscw");
  if (switches) sample.hwm_kb = StatusField(base + "/status", "VmHWM");
  if (DIR* tasks = ::opendir((base + "/task").c_str())) {
    while (dirent* e = ::readdir(tasks)) {
      if (e->d_name[0] == '.') continue;
      std::string task = base + "/task/" + e->d_name;
      std::ifstream schedstat(task + "/schedstat");
      double ns = 0;
      if (schedstat >> ns) {
        sample.cpu_ns += ns;
      } else {  // no schedstat: utime and stime of stat, in clock ticks
        std::ifstream stat(task + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i)
          if (i == 14 || i == 15) ticks += std::atof(f.c_str());
        sample.cpu_ns += ticks * 1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK));
      }
      if (!switches) continue;
      sample.sleeps += StatusField(task + "/status", "voluntary_ctxt_switches");
      sample.preemptions += StatusField(task + "/status", "nonvoluntary_ctxt_switches");
    }
    ::closedir(tasks);
  }
  return sample;
}

// Strips escape sequences and control characters: what is left is the text shown.
std::string Shown(std::string_view bytes) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size()) {
      char kind = bytes[++i];
      if (kind == '[') {  // CSI: parameters and intermediates up to a final byte
        while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7e)) ++i;
        ++i;
      } else if (kind == ']') {  // OSC: up to BEL or ESC backslash
        while (i + 1 < bytes.size() && bytes[i + 1] != '\a' && bytes[i + 1] != 0x1b) ++i;
        ++i;
        if (i < bytes.size() && bytes[i] == 0x1b) ++i;
      } else if (kind >= 0x20 && kind <= 0x2f) {  // designations such as ESC ( B
        ++i;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7f) continue;
    shown += static_cast<char>(c);
  }
  return shown;
}

bool Has(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

namespace {

// In a child: its output and errors to /dev/null.
void OutputToNull() {
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(null, 2);
}

}  // namespace

// Time of a program run to its end, without a terminal, its output to /dev/null.
double RunToEnd(const std::vector<std::string>& argv) {
  TimePoint start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    OutputToNull();
    PlaceAndExec(argv);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return Ms(start, Clock::now());
}

long PeakOfRunToEnd(const std::vector<std::string>& argv, const std::string& directory) {
  pid_t pid = ::fork();
  if (pid == 0) {
    OutputToNull();
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) _exit(126);
    // Stopped after its exec: the peak is the program's own, not the fork's.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    PlaceAndExec(argv);
  }
  int status = 0;
  long peak = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return 0;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  int signal_number = 0;
  for (;;) {
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal_number));
    if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) break;
    signal_number = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
      peak = StatusField("/proc/" + std::to_string(pid) + "/status", "VmHWM");
    else if (status >> 16 == 0)
      signal_number = WSTOPSIG(status);  // a signal for it, passed on
  }
  return peak;
}

}  // namespace bench

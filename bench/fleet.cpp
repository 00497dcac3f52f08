// Many idle sessions at once, as on a terminal server or a jump host: each program's
// sessions side by side on pseudo-terminals, then watched while nobody types. Per session:
// its private memory (what no other session shares with it), its CPU time (schedstat: an
// idle process's ticks are far too coarse) and its wake-ups.
#include <sys/resource.h>

#include <memory>

#include "bench.h"

namespace bench {

namespace {

using Sessions = std::vector<std::unique_ptr<Session>>;

// Reads whatever any of the sessions writes, until the time is up or done holds.
void PumpAll(Sessions& sessions, TimePoint until, const std::function<bool()>& done) {
  std::vector<pollfd> fds;
  for (const auto& s : sessions) fds.push_back({s->fd, POLLIN, 0});
  while (!done()) {
    long left_ms = static_cast<long>(Ms(Clock::now(), until));
    if (left_ms <= 0) return;
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::min(left_ms, 100L))) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      if (!sessions[i]->Pump(0)) fds[i].fd = -1;  // hung up: no more polls for it
      if (sessions[i]->out.size() > 65536) sessions[i]->out.erase(0, 32768);
    }
  }
}

// Private_Clean + Private_Dirty: the pages of this session alone.
double PrivateKiB(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
  return static_cast<double>(StatusField(path, "Private_Clean") +
                             StatusField(path, "Private_Dirty"));
}

struct IdleSample {
  TimePoint at;
  ProcSample process;
};

void RaiseDescriptorLimit(int sessions) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(sessions) + 256;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void FleetOf(const Program& p, int count) {
  IdleSessionPlacement placement;
  RaiseDescriptorLimit(count);
  Sessions sessions;
  for (int i = 0; i < count; ++i)
    sessions.push_back(std::make_unique<Session>(p.argv, p.directory));
  const auto framed = [&] {
    return std::all_of(sessions.begin(), sessions.end(),
                       [&](const auto& s) { return s->hung_up || p.frame_done(s->out); });
  };
  PumpAll(sessions, Clock::now() + std::chrono::seconds(120), framed);
  long without_frame = std::count_if(sessions.begin(), sessions.end(),
                                     [&](const auto& s) { return !p.frame_done(s->out); });
  if (without_frame > 0)
    std::fprintf(stderr, "bench: %ld of %d %s sessions showed no frame\n", without_frame, count,
                 p.name.c_str());
  // What start-up leaves behind settles: the first ticks, the first reads of the clock.
  PumpAll(sessions, Clock::now() + std::chrono::seconds(2), [] { return false; });
  std::vector<IdleSample> before;
  for (const auto& s : sessions) before.push_back({Clock::now(), SampleProcess(s->pid)});
  PumpAll(sessions,
          Clock::now() + std::chrono::milliseconds(static_cast<long>(options.fleet_seconds * 1000)),
          [] { return false; });
  auto& f = figures["fleet " + p.name];
  double cpu_share = 0, wake_ups = 0;  // of all of them: of one core, per second
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const Session& s = *sessions[i];
    if (s.hung_up || !p.frame_done(s.out)) continue;
    IdleSample after{Clock::now(), SampleProcess(s.pid)};
    const double seconds = Ms(before[i].at, after.at) / 1000;
    const double cpu_ns = after.process.cpu_ns - before[i].process.cpu_ns;
    const double sleeps = static_cast<double>(after.process.sleeps - before[i].process.sleeps);
    cpu_share += cpu_ns / (seconds * 1e9);
    wake_ups += sleeps / seconds;
    f["private KiB"].Add(PrivateKiB(s.pid));
    f["cpu us/s"].Add(cpu_ns / 1000 / seconds);
    f["wake-ups/s"].Add(sleeps / seconds);
  }
  f["sessions"].Add(static_cast<double>(f["private KiB"].values.size()));
  f["all cpu %"].Add(cpu_share * 100);
  f["all wake-ups/s"].Add(wake_ups);
}

const char* const kFleetPrograms[] = {"Dorvalis", "floor", "dialog", "whiptail"};

std::string QuartileCell(const std::string& program, const std::string& metric, int decimals) {
  const Series* s = Find("fleet " + program, metric);
  if (!s) return "-";
  return Format("%.*f [%.*f-%.*f]", decimals, s->Median(), decimals, Quartile(*s, 0.25), decimals,
                Quartile(*s, 0.75));
}

void FleetRow(const char* label, const std::function<std::string(const std::string&)>& cell) {
  std::printf("%-44s", label);
  for (const char* program : kFleetPrograms) std::printf(" %-24s", cell(program).c_str());
  std::printf("\n");
}

}  // namespace

void FleetRuns(const std::vector<Program>& programs, const std::string& directory) {
  std::string frame;
  {
    Session s({options.dorvalis}, directory);
    frame = Await(s, kDorvalisFrame, 5000, 100).text;
  }
  std::vector<Program> all = programs;
  Program floor = programs.front();
  floor.name = "floor";
  floor.own = false;
  floor.argv = {options.idle_tick, WriteFile(directory + "/fleet-frame.bytes", frame)};
  all.insert(all.begin() + 1, floor);
  for (const Program& p : all) {
    if (p.name == "pdmenu") continue;
    const bool as_many = p.own || p.name == "floor";
    const int count = as_many ? options.fleet : options.fleet_peers;
    if (count <= 0) continue;
    std::fprintf(stderr, "bench: %d idle %s sessions\n", count, p.name.c_str());
    FleetOf(p, count);
  }
}

void FleetTable() {
  if (!Find("fleet Dorvalis", "sessions")) return;
  std::printf(
      "\nIdle sessions at once, on pseudo-terminals of 80 x 25 with the same 60 items, on any "
      "core but\nthe harness's at the normal policy, watched for %.0f s after their frames and 2 s "
      "more; per\nsession: median [quartiles]. Private memory = Private_Clean + Private_Dirty of "
      "smaps_rollup;\nCPU = schedstat; wake-ups = voluntary context switches. floor = idle_tick: "
      "the\nsame frame, then one wake-up (a timed-out ppoll) and one write of 5 bytes a "
      "second.\n\n%-44s",
      options.fleet_seconds, "");
  for (const char* program : kFleetPrograms) std::printf(" %-24s", program);
  std::printf("\n");
  auto total = [](const char* metric, int decimals) {
    return [metric, decimals](const std::string& program) {
      const Series* s = Find("fleet " + program, metric);
      return s ? Format("%.*f", decimals, s->Median()) : std::string("-");
    };
  };
  FleetRow("sessions", total("sessions", 0));
  FleetRow("private memory per session (KiB)",
           [](const std::string& program) { return QuartileCell(program, "private KiB", 0); });
  FleetRow("CPU per session (us per second)",
           [](const std::string& program) { return QuartileCell(program, "cpu us/s", 2); });
  FleetRow("wake-ups per session (/s)",
           [](const std::string& program) { return QuartileCell(program, "wake-ups/s", 2); });
  FleetRow("all of them: CPU (% of one core)", total("all cpu %", 3));
  FleetRow("all of them: wake-ups (/s)", total("all wake-ups/s", 0));
  FleetRow("1000 of them: CPU (% of one core)", [](const std::string& program) {
    const Series* cpu = Find("fleet " + program, "all cpu %");
    const Series* n = Find("fleet " + program, "sessions");
    return cpu && n && n->Median() > 0 ? Format("%.3f", cpu->Median() * 1000 / n->Median())
                                       : std::string("-");
  });
}

}  // namespace bench

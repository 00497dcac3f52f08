// Dorvalis side by side with dialog --menu and whiptail --menu on the same 60-item menu.
//
// Every program runs in its own pseudo-terminal of 80 x 25 with TERM=xterm-256color in
// the C.UTF-8 locale, started directly (fork and exec, no shell). Keys are written only
// when the output has gone quiet, and never close to the turn of a wall-clock second (so
// that a clock update does not land inside a key's reply). Times come from the monotonic
// clock around ppoll and read of the pseudo-terminal's master side.
//
//   bench [--dorvalis PATH] [--echo PATH] [--runs N] [--keys N] [--idle-runs N]
//         [--idle-seconds S] [--quiet-ms N] [--dump DIR]
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef DORVALIS_BINARY
#define DORVALIS_BINARY "dorvalis"
#endif
#ifndef ECHO_BINARY
#define ECHO_BINARY "echo_key"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

double Ms(TimePoint from, TimePoint to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Options {
  std::string dorvalis = DORVALIS_BINARY;
  std::string echo = ECHO_BINARY;
  int runs = 20;  // start-up runs (and ESC samples)
  int keys = 50;  // samples per key kind
  int idle_runs = 3;
  double idle_seconds = 10;
  int quiet_ms = 25;  // output counts as quiet after this long without a byte
  std::string dump;   // where to leave the bytes of one sample of each kind
  std::string only;   // measure only this program (and the floor)
};
Options options;

// ---------------------------------------------------------------------------------------
// One program in its own pseudo-terminal.

class Session {
 public:
  Session(const std::vector<std::string>& argv, const std::string& directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    started = Clock::now();
    pid = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (pid == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::unsetenv("LINES");
      ::unsetenv("COLUMNS");
      ::unsetenv("ESCDELAY");
      ::setenv("DIALOGRC", "/dev/null", 1);
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Session() { Kill(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Send(std::string_view keys) {
    [[maybe_unused]] ssize_t n = ::write(fd, keys.data(), keys.size());
  }

  // Reads what arrives within wait_us; false when the terminal has hung up.
  bool Pump(long wait_us, TimePoint* arrival = nullptr, std::size_t* got = nullptr) {
    if (hung_up) return false;
    pollfd p{fd, POLLIN, 0};
    timespec wait{wait_us / 1000000, (wait_us % 1000000) * 1000};
    int ready = ::ppoll(&p, 1, wait_us < 0 ? nullptr : &wait, nullptr);
    if (ready <= 0) return true;
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    TimePoint now = Clock::now();
    if (n <= 0) {
      hung_up = true;
      hangup_time = now;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
    if (arrival) *arrival = now;
    if (got) *got = static_cast<std::size_t>(n);
    return true;
  }

  void Kill() {
    if (reaped) return;
    ::kill(pid, SIGKILL);
    Reap();
  }
  void Reap() {
    if (reaped) return;
    int status = 0;
    ::waitpid(pid, &status, 0);
    reaped = true;
    ::close(fd);
  }

  pid_t pid = -1;
  int fd = -1;
  TimePoint started;
  std::string out;
  bool hung_up = false;
  bool reaped = false;
  TimePoint hangup_time;
};

struct Reply {
  bool complete = false;  // the awaited text arrived
  std::size_t bytes = 0;
  TimePoint first{}, last{};
  std::string text;
};

using Done = std::function<bool(std::string_view)>;

// Collects output from now on until done holds for it and nothing more has come for the
// quiet time, or until timeout_ms passes.
Reply Await(Session& s, const Done& done, int timeout_ms, int quiet_ms = options.quiet_ms) {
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
    TimePoint arrival;
    std::size_t got = 0;
    if (!s.Pump(wait_us, &arrival, &got)) break;
    if (got == 0) continue;
    if (r.bytes == 0) r.first = arrival;
    r.last = arrival;
    r.bytes += got;
    if (!r.complete) r.complete = done(std::string_view(s.out).substr(start));
  }
  r.text = s.out.substr(start);
  return r;
}

void Drain(Session& s, int quiet_ms) {
  Await(
      s, [](std::string_view) { return true; }, 2000, quiet_ms);
}

// Keys go out well inside a wall-clock second, away from the clock's update.
void AwayFromSecondTurn(Session& s) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long ms = now.tv_nsec / 1000000;
  if (ms < 40 || ms > 850) {
    long sleep_ms = ms < 40 ? 40 - ms : 1040 - ms;
    Await(
        s, [](std::string_view) { return false; }, static_cast<int>(sleep_ms));
  }
  Drain(s, 3);
}

// ---------------------------------------------------------------------------------------
// /proc figures.

struct ProcSample {
  double cpu_ns = 0;
  long sleeps = 0;       // voluntary switches: each one a sleep that a wake-up ends
  long preemptions = 0;  // involuntary switches: the machine's load, not the program's
  long hwm_kb = 0;
};

long StatusField(const std::string& path, const char* field) {
  std::ifstream in(path);
  std::string line;
  std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}

ProcSample SampleProcess(pid_t pid) {
  ProcSample sample;
  std::string base = "/proc/" + std::to_string(pid);
  sample.hwm_kb = StatusField(base + "/status", "VmHWM");
  if (DIR* tasks = ::opendir((base + "/task").c_str())) {
    while (dirent* e = ::readdir(tasks)) {
      if (e->d_name[0] == '.') continue;
      std::string task = base + "/task/" + e->d_name;
      std::ifstream schedstat(task + "/schedstat");
      double ns = 0;
      if (schedstat >> ns) {
        sample.cpu_ns += ns;
      } else {  // no schedstat: the tick counts of stat
        std::ifstream stat(task + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i)
          if (i == 14 || i == 15) ticks += std::atof(f.c_str());
        sample.cpu_ns += ticks * 1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK));
      }
      sample.sleeps += StatusField(task + "/status", "voluntary_ctxt_switches");
      sample.preemptions += StatusField(task + "/status", "nonvoluntary_ctxt_switches");
    }
    ::closedir(tasks);
  }
  return sample;
}

// ---------------------------------------------------------------------------------------
// The programs and the menus they show.

std::string ItemTitle(int menu, int item) {
  static const char* const kWords[] = {"Editor",   "Mail",    "Backup", "Compiler",
                                       "Calendar", "Printer", "Disk",   "Network"};
  char text[80];
  std::snprintf(text, sizeof text, "%s %d of menu %d", kWords[(menu + item) % 8], item, menu);
  return text;
}

std::string MenuFile(int menus, int items) {
  std::string text;
  for (int m = 1; m <= menus; ++m) {
    text += "-Menu " + std::to_string(m) + "\r\n";
    for (int i = 1; i <= items; ++i) text += ItemTitle(m, i) + "\r\n{COMMENT}\r\n";
  }
  return text;
}

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::string directory;
  Done frame_done;      // the first complete frame has arrived
  bool own = false;     // Dorvalis: quit question on ESC, menus on Right
  std::string quit_ok;  // key that confirms the quit question
};

bool Has(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

Program Dorvalis(const std::string& directory) {
  Program p;
  p.name = "Dorvalis";
  p.argv = {options.dorvalis};
  p.directory = directory;
  p.frame_done = [](std::string_view t) { return Has(t, "<ESC>=QUIT"); };
  p.own = true;
  p.quit_ok = "Y";
  return p;
}

Program Peer(const std::string& name, int items) {
  Program p;
  p.name = name;
  // dialog grows the list to fill a taller box: 21 rows give it the same 15-row list.
  p.argv = {name, "--menu", "Choose a program", name == "dialog" ? "21" : "25", "80", "15"};
  for (int i = 1; i <= items; ++i) {
    p.argv.push_back(std::to_string(i));
    p.argv.push_back(ItemTitle(1, i));
  }
  std::string last = ItemTitle(1, std::min(items, 15));
  p.frame_done = [last](std::string_view t) { return Has(t, last) && Has(t, "Cancel"); };
  return p;
}

Program Echo() {
  Program p;
  p.name = "floor";
  p.argv = {options.echo};
  p.frame_done = [](std::string_view t) { return Has(t, "ready"); };
  return p;
}

// ---------------------------------------------------------------------------------------
// Figures.

struct Series {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  bool Empty() const { return values.empty(); }
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Max() const { return *std::max_element(values.begin(), values.end()); }
};

// figures[program][metric]
std::map<std::string, std::map<std::string, Series>> figures;

void Keep(const std::string& program, const std::string& what, const std::string& bytes) {
  if (options.dump.empty()) return;
  std::string name = options.dump + "/" + program + "-" + what + ".bytes";
  std::ofstream(name, std::ios::binary) << bytes;
}

void KeyFigures(const std::string& program, const std::string& metric, const Reply& r,
                TimePoint sent) {
  auto& f = figures[program];
  f[metric + " bytes"].Add(static_cast<double>(r.bytes));
  if (r.bytes == 0) return;
  f[metric + " first ms"].Add(Ms(sent, r.first));
  f[metric + " last ms"].Add(Ms(sent, r.last));
}

// The keys as xterm sends them in keypad-transmit mode (kcud1, kcuf1, khome).
const std::string kDown = "\x1bOB";
const std::string kRight = "\x1bOC";
const std::string kHome = "\x1bOH";
const Done kAnyByte = [](std::string_view t) { return !t.empty(); };

// Writes a key and collects its reply.
Reply Key(Session& s, const std::string& key, TimePoint& sent, const Done& done = kAnyByte) {
  AwayFromSecondTurn(s);
  sent = Clock::now();
  s.Send(key);
  return Await(s, done, 500);
}

// Start-up to the first complete frame; peak memory then; ESC; the end of the process.
void StartUpRuns(const Program& p, const std::string& tag, int runs, bool escape) {
  for (int run = 0; run < runs; ++run) {
    Session s(p.argv, p.directory);
    Reply frame = Await(s, p.frame_done, 5000, 100);
    if (!frame.complete) {
      std::fprintf(stderr, "%s: no complete frame (%zu bytes)\n", p.name.c_str(), frame.bytes);
      continue;
    }
    auto& f = figures[p.name];
    f["start-up ms" + tag].Add(Ms(s.started, frame.last));
    f["frame bytes" + tag].Add(static_cast<double>(frame.bytes));
    if (run == 0) Keep(p.name, "frame" + tag, frame.text);
    if (!escape) continue;
    f["peak memory KiB"].Add(static_cast<double>(SampleProcess(s.pid).hwm_kb));
    TimePoint sent;
    if (p.own) {
      Reply question = Key(s, "\x1b", sent, [](std::string_view t) { return Has(t, "(Y/N)"); });
      if (question.complete) f["ESC ms"].Add(Ms(sent, question.last));
      s.Send(p.quit_ok);
    } else {
      AwayFromSecondTurn(s);
      sent = Clock::now();
      s.Send("\x1b");
    }
    Await(
        s, [](std::string_view) { return false; }, 3000);
    if (s.hung_up && !p.own) f["ESC ms"].Add(Ms(sent, s.hangup_time));
  }
}

void IdleRuns(const Program& p) {
  for (int run = 0; run < options.idle_runs; ++run) {
    Session s(p.argv, p.directory);
    Await(s, p.frame_done, 5000, 300);
    AwayFromSecondTurn(s);
    ProcSample before = SampleProcess(s.pid);
    std::size_t bytes_before = s.out.size();
    TimePoint start = Clock::now();
    Await(
        s, [](std::string_view) { return false; }, static_cast<int>(options.idle_seconds * 1000));
    double seconds = Ms(start, Clock::now()) / 1000;
    ProcSample after = SampleProcess(s.pid);
    auto& f = figures[p.name];
    f["idle CPU %"].Add((after.cpu_ns - before.cpu_ns) / (seconds * 1e9) * 100);
    f["idle bytes/s"].Add(static_cast<double>(s.out.size() - bytes_before) / seconds);
    f["idle wake-ups/s"].Add(static_cast<double>(after.sleeps - before.sleeps) / seconds);
    f["idle preemptions/s"].Add(static_cast<double>(after.preemptions - before.preemptions) /
                                seconds);
    if (run == 0) Keep(p.name, "idle", s.out.substr(bytes_before));
  }
}

// Downs within the page, the Down that turns the page (the last visible row to the next:
// 15 to 16), Home back; then Rights.
void KeyRuns(const Program& p) {
  Session s(p.argv, p.directory);
  Reply frame = Await(s, p.frame_done, 5000, 100);
  int visible = 0;  // the list rows that the first frame shows
  for (int item = 1; item <= 60; ++item)
    if (Has(frame.text, ItemTitle(1, item))) visible = item;
  if (p.own || visible < 2) visible = 15;
  std::fprintf(stderr, "bench: %s shows %d list rows\n", p.name.c_str(), visible);
  TimePoint sent;
  int within = 0, turns = 0;
  while (within < options.keys || turns < options.keys) {
    for (int item = 1; item < visible; ++item) {
      Reply r = Key(s, kDown, sent);
      if (within < options.keys) KeyFigures(p.name, "Down", r, sent);
      if (within++ == 0) Keep(p.name, "down", r.text);
    }
    Reply r = Key(s, kDown, sent);
    if (turns < options.keys) KeyFigures(p.name, "page turn", r, sent);
    if (turns++ == 0) Keep(p.name, "page-turn", r.text);
    Key(s, kHome, sent);
  }
  if (p.own) {
    for (int i = 0; i < options.keys; ++i) {
      Reply r = Key(s, kRight, sent);
      KeyFigures(p.name, "Right", r, sent);
      if (i == 0) Keep(p.name, "right", r.text);
    }
  }
  figures[p.name]["peak memory after keys KiB"].Add(
      static_cast<double>(SampleProcess(s.pid).hwm_kb));
}

// Downs on the small menu (one item: nothing to move to; what is sent is all redraw).
void SmallKeyRuns(const Program& p) {
  Session s(p.argv, p.directory);
  Await(s, p.frame_done, 5000, 100);
  TimePoint sent;
  for (int i = 0; i < options.keys; ++i) {
    Reply r = Key(s, kDown, sent);
    KeyFigures(p.name, "Down (1 item)", r, sent);
  }
}

void FloorRuns(const Program& p) {
  StartUpRuns(p, "", options.runs, false);
  Session s(p.argv, p.directory);
  Await(s, p.frame_done, 5000, 50);
  TimePoint sent;
  for (int i = 0; i < options.keys; ++i) {
    Reply r = Key(s, kDown, sent);
    KeyFigures(p.name, "Down", r, sent);
    KeyFigures(p.name, "page turn", r, sent);
    KeyFigures(p.name, "Right", r, sent);
  }
  s.Send("q");
}

// ---------------------------------------------------------------------------------------
// The table.

const char* kPrograms[] = {"Dorvalis", "dialog", "whiptail", "floor"};

std::string Cell(const Series* s, int decimals) {
  if (!s || s->Empty()) return "-";
  char text[96];
  std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, s->Median(), decimals, s->Min(),
                decimals, s->Max());
  return text;
}

const Series* Find(const std::string& program, const std::string& metric) {
  auto p = figures.find(program);
  if (p == figures.end()) return nullptr;
  auto m = p->second.find(metric);
  return m == p->second.end() || m->second.Empty() ? nullptr : &m->second;
}

double Median(const std::string& program, const std::string& metric) {
  const Series* s = Find(program, metric);
  return s ? s->Median() : NAN;
}

std::string Ratio(const std::string& metric, const std::string& peer) {
  const Series* a = Find("Dorvalis", metric);
  const Series* b = Find(peer, metric);
  if (!a || !b) return "-";
  char text[32];
  if (b->Median() == 0) return a->Median() == 0 ? "=" : "inf";
  std::snprintf(text, sizeof text, "%.3g", a->Median() / b->Median());
  return text;
}

void Row(const std::string& label, const std::string& metric, int decimals) {
  std::printf("%-34s", label.c_str());
  for (const char* program : kPrograms)
    std::printf(" %-28s", Cell(Find(program, metric), decimals).c_str());
  std::printf(" %8s %8s\n", Ratio(metric, "dialog").c_str(), Ratio(metric, "whiptail").c_str());
}

void Table() {
  std::printf("\nmedian [min-max]; ratio = Dorvalis median / peer median\n\n");
  std::printf("%-34s", "");
  for (const char* program : kPrograms) std::printf(" %-28s", program);
  std::printf(" %8s %8s\n", "/dialog", "/whiptl");
  Row("start-up to first frame (ms)", "start-up ms", 2);
  Row("first frame (bytes)", "frame bytes", 0);
  for (const char* key : {"Down", "page turn", "Right"}) {
    Row(std::string(key) + " reply (bytes)", std::string(key) + " bytes", 0);
    Row(std::string(key) + " key to first byte (ms)", std::string(key) + " first ms", 3);
    Row(std::string(key) + " key to last byte (ms)", std::string(key) + " last ms", 3);
  }
  Row("idle CPU (% of one core)", "idle CPU %", 4);
  Row("idle output (bytes/s)", "idle bytes/s", 1);
  Row("idle wake-ups (/s)", "idle wake-ups/s", 2);
  Row("idle preemptions (/s)", "idle preemptions/s", 2);
  Row("peak memory after frame (KiB)", "peak memory KiB", 0);
  Row("peak memory after keys (KiB)", "peak memory after keys KiB", 0);
  Row("ESC to quit question / exit (ms)", "ESC ms", 2);
  std::printf("\nScaling: menu file of 1 menu of 1 item (peers: 1 item) against 12 x 60\n\n");
  Row("start-up, 1 item (ms)", "start-up ms small", 2);
  Row("start-up, 12 x 60 (ms)", "start-up ms", 2);
  Row("first frame, 1 item (bytes)", "frame bytes small", 0);
  Row("Down, 1 item (bytes)", "Down (1 item) bytes", 0);
  Row("Down, 1 item, key to last (ms)", "Down (1 item) last ms", 3);
  Row("Down, 60 items, key to last (ms)", "Down last ms", 3);
}

void Goal(const char* what, bool met, const std::string& figure) {
  std::printf("  %-4s %-62s %s\n", met ? "met" : "MISS", what, figure.c_str());
}

std::string Number(double v, const char* unit, int decimals = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, v, unit);
  return text;
}

void Goals() {
  std::printf("\nGoals (Dorvalis medians; latency floor = the trivial responder)\n\n");
  double wake = Median("Dorvalis", "idle wake-ups/s");
  double cpu = Median("Dorvalis", "idle CPU %");
  const Series* idle_bytes = Find("Dorvalis", "idle bytes/s");
  Goal("idle: at most 1 wake-up per second", wake <= 1.05, Number(wake, "/s"));
  Goal("idle: under 0.05% of a core", cpu < 0.05, Number(cpu, "%", 4));
  Goal("idle: only the changed clock digits (< 40 bytes/s)", idle_bytes && idle_bytes->Max() < 40,
       Number(idle_bytes ? idle_bytes->Max() : NAN, "B/s max"));
  const Series* down = Find("Dorvalis", "Down bytes");
  const Series* turn = Find("Dorvalis", "page turn bytes");
  const Series* right = Find("Dorvalis", "Right bytes");
  auto bytes = [](const Series* s) {
    return s ? Number(s->Median(), "bytes", 0) + " (max " + Number(s->Max(), ")", 0) : "-";
  };
  Goal("Down within the page: at most 100 bytes", down && down->Median() <= 100, bytes(down));
  Goal("page turn: at most 500 bytes", turn && turn->Median() <= 500, bytes(turn));
  Goal("Right: at most 1,200 bytes", right && right->Median() <= 1200, bytes(right));
  for (const char* key : {"Down", "page turn", "Right"}) {
    double d = Median("Dorvalis", std::string(key) + " last ms");
    double f = Median("floor", "Down last ms");
    std::string what = std::string(key) + ": key to last byte within 0.1 ms of the floor";
    Goal(what.c_str(), d - f <= 0.1, Number((d - f) * 1000, "us over the floor", 0));
  }
  double frame = Median("Dorvalis", "frame bytes");
  double start = Median("Dorvalis", "start-up ms");
  Goal("first frame: at most 4,000 bytes", frame <= 4000, Number(frame, "bytes", 0));
  Goal("start-up under 5 ms", start < 5, Number(start, "ms"));
  double mem = Median("Dorvalis", "peak memory KiB");
  double dialog_mem = Median("dialog", "peak memory KiB");
  Goal("peak memory at most that of dialog", mem <= dialog_mem,
       Number(mem, "KiB") + " vs " + Number(dialog_mem, "KiB", 0));
  double esc = Median("Dorvalis", "ESC ms");
  Goal("ESC to the quit question under 50 ms", esc < 50, Number(esc, "ms"));
}

bool Installed(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--dorvalis")
      options.dorvalis = v;
    else if (a == "--echo")
      options.echo = v;
    else if (a == "--runs")
      options.runs = std::atoi(v.c_str());
    else if (a == "--keys")
      options.keys = std::atoi(v.c_str());
    else if (a == "--idle-runs")
      options.idle_runs = std::atoi(v.c_str());
    else if (a == "--idle-seconds")
      options.idle_seconds = std::atof(v.c_str());
    else if (a == "--quiet-ms")
      options.quiet_ms = std::atoi(v.c_str());
    else if (a == "--dump")
      options.dump = v;
    else if (a == "--only")
      options.only = v;
    else {
      std::fprintf(stderr, "bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);

  char large_dir[] = "/tmp/dorvalis-bench-XXXXXX";
  char small_dir[] = "/tmp/dorvalis-bench-XXXXXX";
  if (!::mkdtemp(large_dir) || !::mkdtemp(small_dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  std::ofstream(std::string(large_dir) + "/DORVALIS.DAT", std::ios::binary) << MenuFile(12, 60);
  std::ofstream(std::string(small_dir) + "/DORVALIS.DAT", std::ios::binary) << MenuFile(1, 1);

  std::printf("Dorvalis %s against dialog --menu and whiptail --menu\n", options.dorvalis.c_str());
  std::printf(
      "Conditions: pseudo-terminal 80 x 25, TERM=xterm-256color, LC_ALL=C.UTF-8, programs\n"
      "started by fork+exec; Dorvalis on a menu file of 12 menus x 60 items, the peers on\n"
      "the same 60 items (menu height 15). Keys are sent when the output has been quiet\n"
      "for %d ms. Complete frame: Dorvalis = the help line text \"<ESC>=QUIT\" has arrived\n"
      "and no byte for 100 ms; peers = the 15th (last visible) item and \"Cancel\" have\n"
      "arrived and no byte for 100 ms; its time is that of its last byte. 'floor' is a\n"
      "trivial responder writing one byte per key read. %d start-up runs, %d keys of each\n"
      "kind, %d idle runs of %.0f s. Wake-ups = voluntary context switches (sleeps ended);\n"
      "preemptions (involuntary switches) are shown apart: they measure the machine's load.\n",
      options.quiet_ms, options.runs, options.keys, options.idle_runs, options.idle_seconds);
  std::fflush(stdout);

  std::vector<Program> large = {Dorvalis(large_dir)};
  std::vector<Program> small = {Dorvalis(small_dir)};
  for (const char* peer : {"dialog", "whiptail"}) {
    if (Installed(peer)) {
      large.push_back(Peer(peer, 60));
      small.push_back(Peer(peer, 1));
    } else {
      std::fprintf(stderr, "bench: %s is not installed (bench/setup installs it)\n", peer);
    }
  }
  FloorRuns(Echo());
  TimePoint begin = Clock::now();
  auto progress = [&](const Program& p, const char* what) {
    std::fprintf(stderr, "bench: %6.1f s  %s %s\n", Ms(begin, Clock::now()) / 1000, p.name.c_str(),
                 what);
  };
  for (const Program& p : large) {
    if (!options.only.empty() && p.name != options.only) continue;
    progress(p, "start-up");
    StartUpRuns(p, "", options.runs, true);
    progress(p, "keys");
    KeyRuns(p);
    progress(p, "idle");
    IdleRuns(p);
  }
  for (const Program& p : small) {
    if (!options.only.empty() && p.name != options.only) continue;
    progress(p, "small menu");
    StartUpRuns(p, " small", options.runs, false);
    SmallKeyRuns(p);
  }
  Table();
  Goals();
  std::remove((std::string(large_dir) + "/DORVALIS.DAT").c_str());
  std::remove((std::string(small_dir) + "/DORVALIS.DAT").c_str());
  ::rmdir(large_dir);
  ::rmdir(small_dir);
  return 0;
}

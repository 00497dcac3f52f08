// Dorvalis side by side with its floors and with dialog --menu, whiptail --menu and (when
// installed) pdmenu on the same 60-item menu.
//
// Every program runs in its own pseudo-terminal (80 x 25 unless said otherwise) with
// TERM=xterm-256color in the C.UTF-8 locale, started directly (fork and exec, no shell).
// Keys are written only when the output has gone quiet, and never close to the turn of a
// wall-clock second (so that a clock update does not land inside a key's reply). Times come
// from the monotonic clock around ppoll and read of the pseudo-terminal's master side.
//
// The floors replay what Dorvalis sent earlier in the same run: first_frame writes the bytes
// of its first frame, replay_keys the bytes of its reply to one kind of key, run_child its
// bytes around an item's interpreter, so each floor costs what the pseudo-terminal and the
// kernel cost for that many bytes. Every figure beside a floor is measured in turns with it
// (A B A B), each round giving a ratio and a difference; the table of the peers is not.
//
//   bench [--dorvalis PATH] [--first-frame PATH] [--replay PATH] [--run-child PATH]
//         [--runs N] [--keys N] [--esc-runs N] [--small-keys N] [--bursts N]
//         [--idle-runs N] [--idle-seconds S] [--quiet-ms N] [--dump DIR] [--only NAME]
//         [--pairs N] [--file-pairs N] [--paired-only 1]
//         [--section start-ups|keys|quits|items|sizes|files]
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef DORVALIS_BINARY
#define DORVALIS_BINARY "dorvalis"
#endif
#ifndef FIRST_FRAME_BINARY
#define FIRST_FRAME_BINARY "first_frame"
#endif
#ifndef REPLAY_BINARY
#define REPLAY_BINARY "replay_keys"
#endif
#ifndef MEMCHR_BINARY
#define MEMCHR_BINARY "memchr_lines"
#endif
#ifndef RUN_CHILD_BINARY
#define RUN_CHILD_BINARY "run_child"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

double Ms(TimePoint from, TimePoint to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Options {
  std::string dorvalis = DORVALIS_BINARY;
  std::string first_frame = FIRST_FRAME_BINARY;
  std::string replay = REPLAY_BINARY;
  std::string memchr = MEMCHR_BINARY;
  std::string run_child = RUN_CHILD_BINARY;
  int runs = 40;         // start-up runs
  int keys = 500;        // samples per key kind
  int esc_runs = 10;     // of the start-up runs, those that end by ESC (dialog takes 1 s)
  int small_keys = 100;  // Downs on the one-item menu
  int bursts = 5;        // writes of 1000 keys
  int idle_runs = 3;     // Dorvalis; the peers get one
  double idle_seconds = 10;
  int quiet_ms = 25;         // output counts as quiet after this long without a byte
  std::string dump;          // where to leave the bytes of one sample of each kind
  std::string only;          // measure only this program (and the floors, when it is Dorvalis)
  int pairs = 40;            // rounds of the paired figures (each: the program, then its floor)
  int file_pairs = 7;        // of the 100 MB files
  bool paired_only = false;  // only the paired figures
  std::string section;       // of the paired figures only this one (start-ups, keys, ...)
};
Options options;

constexpr int kBurstKeys = 1000;
// Cursor keys by their final byte, as xterm sends them.
constexpr char kUp = 'A', kDown = 'B', kRight = 'C', kHome = 'H';
// Reads further apart than this belong to separate bursts of output.
constexpr double kBurstGapMs = 1.0;

// ---------------------------------------------------------------------------------------
// One program in its own pseudo-terminal.

struct Read {
  TimePoint time;
  std::size_t bytes;
};

class Session {
 public:
  Session(const std::vector<std::string>& argv, const std::string& directory, int rows = 25,
          int columns = 80, const std::string& term = "xterm-256color") {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    started = Clock::now();
    pid = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (pid == 0) {
      ::setenv("TERM", term.c_str(), 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::unsetenv("LINES");
      ::unsetenv("COLUMNS");
      ::unsetenv("ESCDELAY");
      ::setenv("DIALOGRC", "/dev/null", 1);
      // Items run through /bin/sh, whatever shell runs the bench.
      ::setenv("SHELL", "/bin/sh", 1);
      ::unsetenv("COMSPEC");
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

  // A cursor key as xterm sends it: ESC O x once the program has set application cursor
  // mode (as curses does with keypad), else ESC [ x.
  std::string CursorKey(char final) const {
    return std::string(application_cursor ? "\x1bO" : "\x1b[") + final;
  }

  void Send(std::string_view keys) {
    while (!keys.empty()) {
      ssize_t n = ::write(fd, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads what arrives within wait_us; false when the terminal has hung up.
  bool Pump(long wait_us, Read* read = nullptr) {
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
    std::size_t from = out.size() < 5 ? 0 : out.size() - 5;  // a mode split across reads
    out.append(buffer, static_cast<std::size_t>(n));
    std::string_view fresh = std::string_view(out).substr(from);
    std::size_t set = fresh.rfind("\x1b[?1h"), reset = fresh.rfind("\x1b[?1l");
    if (set != std::string_view::npos || reset != std::string_view::npos)
      application_cursor =
          set != std::string_view::npos && (reset == std::string_view::npos || set > reset);
    if (read) *read = {now, static_cast<std::size_t>(n)};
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
  bool application_cursor = false;
  TimePoint hangup_time;
};

struct Reply {
  bool complete = false;  // the awaited text arrived
  std::size_t bytes = 0;
  TimePoint first{}, last{};
  std::string text;
  std::vector<Read> reads;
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

// ---------------------------------------------------------------------------------------
// /proc figures.

struct ProcSample {
  double cpu_ns = 0;     // user + system, all threads (schedstat: nanoseconds)
  long writes = 0;       // write system calls of the process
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

// With switches, also the context switches and peak memory (slower: more files).
ProcSample SampleProcess(pid_t pid, bool switches = true) {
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

std::string PdmenuFile(int items) {
  std::string text = "menu:main:Menu 1:Choose a program\n";
  for (int i = 1; i <= items; ++i) text += "exec:" + ItemTitle(1, i) + "::true\n";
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

const Done kDorvalisFrame = [](std::string_view t) { return Has(t, "<ESC>=QUIT"); };

Program Dorvalis(const std::string& directory) {
  Program p;
  p.name = "Dorvalis";
  p.argv = {options.dorvalis};
  p.directory = directory;
  p.frame_done = kDorvalisFrame;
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

// pdmenu sizes its window itself; its frame is the first item and then the quiet.
Program PdmenuProgram(const std::string& menu_file) {
  Program p;
  p.name = "pdmenu";
  p.argv = {"pdmenu", menu_file};
  std::string first = ItemTitle(1, 1);
  // Colours inside the title (the hotkey's, the selection's) do not hide it.
  p.frame_done = [first](std::string_view t) { return Has(Shown(t), first); };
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
  double Sum() const {
    double sum = 0;
    for (double v : values) sum += v;
    return sum;
  }
};

// figures[program][metric]; texts[program][metric]: the bytes of each sample, in order.
std::map<std::string, std::map<std::string, Series>> figures;
std::map<std::string, std::map<std::string, std::vector<std::string>>> texts;

// What pdmenu measured in an earlier run of this bench on this kind of machine; shown (and
// used by the goals) only when pdmenu is not installed, and always marked as such.
const std::map<std::string, double> kPdmenuReference = {
    {"start-up ms", 3.47},  {"Down last ms", 0.231}, {"page turn last ms", 0.336},
    {"Down cpu us", 105.0}, {"burst ms", 31.0},
};

void Keep(const std::string& program, const std::string& what, const std::string& bytes) {
  if (options.dump.empty()) return;
  std::string name = options.dump + "/" + program + "-" + what + ".bytes";
  std::ofstream(name, std::ios::binary) << bytes;
}

struct KeySample {
  Reply reply;
  TimePoint sent;
  double cpu_us = 0;
  long writes = 0;
};

const Done kAnyByte = [](std::string_view t) { return !t.empty(); };

// Writes a key and collects its reply, with the CPU time and writes the program spent on it.
KeySample Key(Session& s, const std::string& key, const Done& done = kAnyByte,
              int timeout_ms = 500) {
  KeySample k;
  AwayFromSecondTurn(s);
  ProcSample before = SampleProcess(s.pid, false);
  k.sent = Clock::now();
  s.Send(key);
  k.reply = Await(s, done, timeout_ms);
  ProcSample after = SampleProcess(s.pid, false);
  k.cpu_us = (after.cpu_ns - before.cpu_ns) / 1000;
  k.writes = after.writes - before.writes;
  return k;
}

void KeyFigures(const std::string& program, const std::string& kind, const KeySample& k) {
  auto& f = figures[program];
  f[kind + " bytes"].Add(static_cast<double>(k.reply.bytes));
  f[kind + " cpu us"].Add(k.cpu_us);
  f[kind + " writes"].Add(static_cast<double>(k.writes));
  texts[program][kind].push_back(k.reply.text);
  if (k.reply.bytes == 0) return;
  f[kind + " first ms"].Add(Ms(k.sent, k.reply.first));
  f[kind + " last ms"].Add(Ms(k.sent, k.reply.last));
}

// Start-up to the first complete frame; peak memory then; on the first esc_runs, ESC and the
// end of the process.
void StartUpRuns(const Program& p, const std::string& tag, int runs, int esc_runs) {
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
    texts[p.name]["frame" + tag].push_back(frame.text);
    if (run == 0) Keep(p.name, "frame" + tag, frame.text);
    if (!tag.empty()) continue;
    f["peak memory KiB"].Add(static_cast<double>(SampleProcess(s.pid).hwm_kb));
    if (run >= esc_runs) continue;
    TimePoint sent;
    if (p.own) {
      KeySample question = Key(s, "\x1b", [](std::string_view t) { return Has(t, "(Y/N)"); });
      if (question.reply.complete) f["ESC ms"].Add(Ms(question.sent, question.reply.last));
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

// The clock's digits at a wall-clock second, date included (it turns at midnight).
std::string ClockDigits(std::time_t second) {
  std::tm local{};
  ::localtime_r(&second, &local);
  char text[32];
  std::strftime(text, sizeof text, "%m%d%Y%H%M%S", &local);
  return text;
}

struct IdleCheck {
  long updates = 0;
  long extra = 0;  // characters other than the clock digits that changed
  long late = 0;   // updates whose seconds digit is not that of the second they came in
};

// Each update (reads within 200 ms) may show only digits, and no more of them than changed
// since the second the last update showed. The second shown is told by the last digit sent,
// so a clock running behind is reported apart and does not count as extra characters.
IdleCheck CheckIdle(const Reply& idle, double realtime_offset_s) {
  IdleCheck check;
  std::size_t offset = 0;
  std::time_t previous = 0;
  for (std::size_t i = 0; i < idle.reads.size();) {
    std::size_t j = i, bytes = 0;
    do {
      bytes += idle.reads[j].bytes;
      ++j;
    } while (j < idle.reads.size() && Ms(idle.reads[j - 1].time, idle.reads[j].time) < 200);
    double at = std::chrono::duration<double>(idle.reads[i].time.time_since_epoch()).count();
    auto second = static_cast<std::time_t>(std::floor(at + realtime_offset_s));
    std::string shown = Shown(std::string_view(idle.text).substr(offset, bytes));
    long digits =
        std::count_if(shown.begin(), shown.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::size_t last = shown.find_last_of("0123456789");
    if (last != std::string::npos) {
      int behind = (static_cast<int>(second % 10) - (shown[last] - '0') + 10) % 10;
      if (behind) ++check.late;
      second -= behind;
    }
    std::string before = ClockDigits(previous ? previous : second - 1);
    std::string now = ClockDigits(second);
    long changed = 0;
    for (std::size_t k = 0; k < now.size(); ++k) changed += before[k] != now[k];
    check.extra += static_cast<long>(shown.size()) - digits + std::max(0L, digits - changed);
    previous = second;
    offset += bytes;
    ++check.updates;
    i = j;
  }
  return check;
}

void IdleRuns(const Program& p, int runs) {
  for (int run = 0; run < runs; ++run) {
    Session s(p.argv, p.directory);
    Await(s, p.frame_done, 5000, 300);
    AwayFromSecondTurn(s);
    ProcSample before = SampleProcess(s.pid);
    timespec real{};
    ::clock_gettime(CLOCK_REALTIME, &real);
    TimePoint start = Clock::now();
    double offset = static_cast<double>(real.tv_sec) + static_cast<double>(real.tv_nsec) / 1e9 -
                    std::chrono::duration<double>(start.time_since_epoch()).count();
    Reply idle = Await(
        s, [](std::string_view) { return false; }, static_cast<int>(options.idle_seconds * 1000));
    double seconds = Ms(start, Clock::now()) / 1000;
    ProcSample after = SampleProcess(s.pid);
    auto& f = figures[p.name];
    f["idle CPU %"].Add((after.cpu_ns - before.cpu_ns) / (seconds * 1e9) * 100);
    f["idle bytes/s"].Add(static_cast<double>(idle.bytes) / seconds);
    f["idle wake-ups/s"].Add(static_cast<double>(after.sleeps - before.sleeps) / seconds);
    f["idle preemptions/s"].Add(static_cast<double>(after.preemptions - before.preemptions) /
                                seconds);
    IdleCheck check = CheckIdle(idle, offset);
    f["idle updates/s"].Add(static_cast<double>(check.updates) / seconds);
    f["idle extra chars"].Add(static_cast<double>(check.extra));
    f["idle late updates"].Add(static_cast<double>(check.late));
    f["idle updates"].Add(static_cast<double>(check.updates));
    if (run == 0) Keep(p.name, "idle", idle.text);
  }
}

// 1000 keys in one write from the first item: Down and Up in turn, then two Downs, so that
// every key changes the screen and the last one leaves the third item selected. Measured:
// the time to the last byte of the reply and the program's writes meanwhile (one write per
// update), several times.
void BurstRuns(const Program& p, Session& s) {
  const std::string down = s.CursorKey(kDown);
  const std::string keys = Repeat(down + s.CursorKey(kUp), kBurstKeys / 2 - 1) + down + down;
  for (int run = 0; run < options.bursts; ++run) {
    s.Send(s.CursorKey(kHome));
    Drain(s, options.quiet_ms);
    // Early in a second, so that the clock does not tick during a slow drain.
    InSecondWindow(s, 40, 200);
    ProcSample before = SampleProcess(s.pid, false);
    TimePoint sent = Clock::now();
    s.Send(keys);
    Reply r = Await(s, kAnyByte, 10000, 100);
    ProcSample after = SampleProcess(s.pid, false);
    auto& f = figures[p.name];
    if (r.bytes == 0) continue;
    f["burst ms"].Add(Ms(sent, r.last));
    f["burst writes"].Add(static_cast<double>(after.writes - before.writes));
    f["burst bursts"].Add(Bursts(r));
    f["burst bytes"].Add(static_cast<double>(r.bytes));
    f["burst cpu ms"].Add((after.cpu_ns - before.cpu_ns) / 1e6);
    if (run == 0) Keep(p.name, "burst", r.text);
  }
}

int VisibleRows(const Program& p, const Reply& frame) {
  int visible = 0;  // the list rows that the first frame shows
  std::string shown = Shown(frame.text);
  for (int item = 1; item <= 60; ++item)
    if (Has(shown, ItemTitle(1, item))) visible = item;
  if (p.own || visible < 2) visible = 15;
  return visible;
}

// Downs within the page (from the first row to the last), the Down that turns the page (the
// last visible row to the next), Home back. Once there are enough Downs, the Downs to the
// last row go out in one write, unmeasured. Then Rights, then writes of 1000 keys.
void KeyRuns(const Program& p) {
  Session s(p.argv, p.directory);
  Reply frame = Await(s, p.frame_done, 5000, 100);
  int visible = VisibleRows(p, frame);
  std::fprintf(stderr, "bench: %s shows %d list rows\n", p.name.c_str(), visible);
  const std::string to_last_row = Repeat(s.CursorKey(kDown), visible - 1);
  int downs = 0, turns = 0;
  while (downs < options.keys || turns < options.keys) {
    if (downs < options.keys) {
      for (int item = 1; item < visible; ++item) {
        KeySample k = Key(s, s.CursorKey(kDown));
        if (downs == 0) Keep(p.name, "down", k.reply.text);
        if (downs++ < options.keys) KeyFigures(p.name, "Down", k);
      }
    } else {
      s.Send(to_last_row);
      Drain(s, options.quiet_ms);
    }
    KeySample k = Key(s, s.CursorKey(kDown));
    if (turns == 0) Keep(p.name, "page-turn", k.reply.text);
    if (turns++ < options.keys) KeyFigures(p.name, "page turn", k);
    s.Send(s.CursorKey(kHome));
    Drain(s, options.quiet_ms);
  }
  if (p.own) {
    for (int i = 0; i < options.keys; ++i) {
      KeySample k = Key(s, s.CursorKey(kRight));
      KeyFigures(p.name, "Right", k);
      if (i == 0) Keep(p.name, "right", k.reply.text);
    }
  }
  BurstRuns(p, s);
  figures[p.name]["peak memory after keys KiB"].Add(
      static_cast<double>(SampleProcess(s.pid).hwm_kb));
}

// Downs on the small menu (one item: nothing to move to; what is sent is all redraw, and
// mostly nothing is, so the wait for a reply is short).
void SmallKeyRuns(const Program& p) {
  Session s(p.argv, p.directory);
  Await(s, p.frame_done, 5000, 100);
  for (int i = 0; i < options.small_keys; ++i)
    KeyFigures(p.name, "Down (1 item)", Key(s, s.CursorKey(kDown), kAnyByte, 50));
}

std::vector<std::string> temporary_files;

std::string WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  temporary_files.push_back(path);
  return path;
}

// ---------------------------------------------------------------------------------------
// Paired figures: the program and its floor in turns (ABAB), so that the machine's drift
// falls on both; each round gives a ratio (program / floor) and a difference.

double Median(const std::string& program, const std::string& metric);

struct Pair {
  Series program, floor, ratio, difference;
  void Add(double a, double b) {
    program.Add(a);
    floor.Add(b);
    ratio.Add(a / b);
    difference.Add(a - b);
  }
};
std::map<std::string, Pair> pairs;  // in the order the table shows them, by name
std::vector<std::string> pair_order;

Pair& PairNamed(const std::string& name) {
  if (!pairs.count(name)) pair_order.push_back(name);
  return pairs[name];
}

double Quartile(const Series& s, double q) {
  std::vector<double> v = s.values;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// Time of a program run to its end, without a terminal, its output to /dev/null.
double RunToEnd(const std::vector<std::string>& argv) {
  TimePoint start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return Ms(start, Clock::now());
}

// Start-up to the first frame, in turns with the floor that writes the same frame.
void PairedStartUps(const std::string& directory, const std::string& frame_file) {
  Pair& pair = PairNamed("start-up to the first frame (ms)");
  Pair& memory = PairNamed("peak memory after the first frame (KiB)");
  // The milliseconds to the frame, and the peak memory then.
  auto start = [&directory](const std::vector<std::string>& argv, double* kib) {
    Session s(argv, directory);
    Reply r = Await(s, kDorvalisFrame, 5000, 100);
    *kib = static_cast<double>(SampleProcess(s.pid).hwm_kb);
    return r.complete ? Ms(s.started, r.last) : 0.0;
  };
  for (int round = 0; round < options.pairs; ++round) {
    double a_kib = 0, b_kib = 0;
    double a = start({options.dorvalis}, &a_kib);
    double b = start({options.first_frame, frame_file}, &b_kib);
    if (a == 0 || b == 0) continue;
    pair.Add(a, b);
    memory.Add(a_kib, b_kib);
  }
}

// A floor that replays one reply of the program's for every read of keys.
// Whether a floor has said it is ready for keys; a floor that is not gets no rounds.
bool FloorReady(Session& floor, const std::string& name) {
  if (Await(
          floor, [](std::string_view t) { return Has(t, "ready"); }, 5000, 50)
          .complete)
    return true;
  std::fprintf(stderr, "bench: the floor of %s did not start: no pairs for it\n", name.c_str());
  return false;
}

struct ReplayFloor {
  ReplayFloor(const std::string& directory, const std::string& name, const std::string& reply)
      : session({options.replay, WriteFile(directory + "/" + name + ".bytes", reply)}, directory),
        ready(FloorReady(session, name)) {}
  Session session;
  bool ready;
};

void AddKeyPair(Pair& last, Pair& cpu, const KeySample& a, const KeySample& b) {
  if (a.reply.bytes == 0 || b.reply.bytes == 0) return;
  last.Add(Ms(a.sent, a.reply.last), Ms(b.sent, b.reply.last));
  cpu.Add(a.cpu_us, std::max(b.cpu_us, 1.0));
}

// 1000 keys in one write from the first item: Down and Up in turn, then two Downs, so that
// every key changes the screen and the last one leaves the third item selected.
std::string BurstKeys(const Session& s) {
  const std::string down = s.CursorKey(kDown);
  return Repeat(down + s.CursorKey(kUp), kBurstKeys / 2 - 1) + down + down;
}

// Sends a burst, early in a second so that the clock does not tick during a slow drain.
KeySample Burst(Session& s, const std::string& keys) {
  KeySample k;
  InSecondWindow(s, 40, 200);
  ProcSample before = SampleProcess(s.pid, false);
  k.sent = Clock::now();
  s.Send(keys);
  k.reply = Await(s, kAnyByte, 10000, 100);
  ProcSample after = SampleProcess(s.pid, false);
  k.cpu_us = (after.cpu_ns - before.cpu_ns) / 1000;
  return k;
}

// The keys, each in turns with the floor that replays the program's reply to that kind of
// key (taken from this session first), all sessions open at once: Downs within the page,
// the Down that turns the page, Right, and 1000 keys in one write.
void PairedKeys(const std::string& directory) {
  Session program({options.dorvalis}, directory);
  Await(program, kDorvalisFrame, 5000, 100);
  const std::string down = program.CursorKey(kDown), home = program.CursorKey(kHome);
  const std::string right = program.CursorKey(kRight), burst = BurstKeys(program);
  auto from_top = [&] {
    program.Send(home);
    Drain(program, options.quiet_ms);
  };
  auto to_last_row = [&](int from_row) {
    program.Send(Repeat(down, 15 - from_row));
    Drain(program, options.quiet_ms);
  };
  const std::string down_reply = Key(program, down).reply.text;
  to_last_row(2);
  const std::string turn_reply = Key(program, down).reply.text;
  from_top();
  const std::string right_reply = Key(program, right).reply.text;
  from_top();
  const std::string burst_reply = Burst(program, burst).reply.text;
  ReplayFloor down_floor(directory, "down", down_reply), turn_floor(directory, "turn", turn_reply);
  ReplayFloor right_floor(directory, "right", right_reply);
  ReplayFloor burst_floor(directory, "burst", burst_reply);
  if (!down_floor.ready || !turn_floor.ready || !right_floor.ready || !burst_floor.ready) return;

  Pair& down_last = PairNamed("Down, key to last byte (ms)");
  Pair& down_cpu = PairNamed("CPU per Down (us)");
  Pair& turn_last = PairNamed("page turn, key to last byte (ms)");
  Pair& turn_cpu = PairNamed("CPU per page turn (us)");
  Pair& right_last = PairNamed("Right, key to last byte (ms)");
  Pair& right_cpu = PairNamed("CPU per Right (us)");
  Pair& burst_last = PairNamed("1000 keys in one write, drained (ms)");
  Pair& burst_cpu = PairNamed("CPU per 1000 keys in one write (us)");
  constexpr int kDownsPerRound = 5;
  for (int round = 0; round < options.pairs; ++round) {
    from_top();
    for (int i = 0; i < kDownsPerRound; ++i)
      AddKeyPair(down_last, down_cpu, Key(program, down), Key(down_floor.session, down));
    to_last_row(1 + kDownsPerRound);
    AddKeyPair(turn_last, turn_cpu, Key(program, down), Key(turn_floor.session, down));
    from_top();
    AddKeyPair(right_last, right_cpu, Key(program, right), Key(right_floor.session, right));
    if (round % 4 != 0) continue;
    from_top();
    AddKeyPair(burst_last, burst_cpu, Burst(program, burst), Burst(burst_floor.session, burst));
  }
  figures["Dorvalis"]["peak memory after paired keys KiB"].Add(
      static_cast<double>(SampleProcess(program.pid).hwm_kb));
}

// ESC and Y: from Y to the end of the process, in turns with a floor that ends at a key.
void PairedQuits(const std::string& directory, const std::string& frame_file) {
  Pair& pair = PairNamed("Y to exit (ms)");
  // From Y to the end of a session at its question: the milliseconds, or 0 when it stayed.
  auto exit_after_y = [](Session& s) {
    AwayFromSecondTurn(s);
    TimePoint sent = Clock::now();
    s.Send("Y");
    Await(
        s, [](std::string_view) { return false; }, 3000);
    return s.hung_up ? Ms(sent, s.hangup_time) : 0.0;
  };
  for (int round = 0; round < options.pairs; ++round) {
    double a = 0, b = 0;
    {
      Session program({options.dorvalis}, directory);
      Await(program, kDorvalisFrame, 5000, 100);
      Key(program, "\x1b", [](std::string_view t) { return Has(t, "(Y/N)"); });
      if ((a = exit_after_y(program)) == 0) continue;
    }
    {
      Session floor({options.first_frame, frame_file, "--exit-on-key"}, directory);
      Await(floor, kDorvalisFrame, 5000, 100);
      if ((b = exit_after_y(floor)) == 0) continue;
    }
    pair.Add(a, b);
  }
}

// An item whose command line writes one marker byte through the interpreter and ends:
// Enter to the marker's arrival (the terminal handed to the child, the interpreter
// started), and the marker to the last byte of the menu drawn again (the interpreter's
// exit, the terminal taken back, the repaint). In turns with the floor that writes the
// same bytes before and after the same interpreter and command line, both sessions open.
constexpr char kMarker = '\001';
const char* const kMarkerCommand = "printf '\\001'";

bool MenuAfterMarker(std::string_view t) {
  std::size_t marker = t.find(kMarker);
  return marker != std::string_view::npos && Has(t.substr(marker), "<ESC>=QUIT");
}

// The read that brought the marker: its time, or nothing when the same read brought bytes
// after it too (the bench read late: that round cannot tell the two parts apart).
bool MarkerTime(const KeySample& k, TimePoint* at) {
  std::size_t marker = k.reply.text.find(kMarker), offset = 0;
  if (marker == std::string::npos) return false;
  for (const Read& read : k.reply.reads) {
    offset += read.bytes;
    if (offset <= marker) continue;
    *at = read.time;
    return offset == marker + 1;
  }
  return false;
}

void PairedChildRuns(const std::string& directory) {
  std::string menu = directory + "/child";
  ::mkdir(menu.c_str(), 0755);
  WriteFile(menu + "/DORVALIS.DAT", std::string("-Menu\r\nMarker\r\n") + kMarkerCommand + "\r\n");
  Session program({options.dorvalis}, menu);
  Await(program, kDorvalisFrame, 5000, 100);
  // The floor's bytes: what the program wrote before and after its child, in this run.
  KeySample sample = Key(program, "\r", MenuAfterMarker, 2000);
  std::size_t marker = sample.reply.text.find(kMarker);
  if (!sample.reply.complete || marker == std::string::npos) {
    std::fprintf(stderr, "bench: no marker and menu after the item\n");
    return;
  }
  std::string before = WriteFile(menu + "/before.bytes", sample.reply.text.substr(0, marker));
  std::string after = WriteFile(menu + "/after.bytes", sample.reply.text.substr(marker + 1));
  Session floor({options.run_child, before, after, "/bin/sh", kMarkerCommand}, menu);
  const bool ready = FloorReady(floor, "an item's run");
  Pair& to_child = PairNamed("Enter to the child's output (ms)");
  Pair& back = PairNamed("child's exit to the menu redrawn (ms)");
  // The program's own CPU (and the floor's): the child's is in neither.
  Pair& cpu = PairNamed("CPU of an item's run, the child's not counted (us)");
  // Three times the rounds: the goal's margin (0.05 ms) is well inside one round's spread.
  for (int round = 0; ready && round < 3 * options.pairs; ++round) {
    KeySample a = Key(program, "\r", MenuAfterMarker, 2000);
    KeySample b = Key(floor, "\r", MenuAfterMarker, 2000);
    TimePoint a_marker, b_marker;
    if (!a.reply.complete || !b.reply.complete || !MarkerTime(a, &a_marker) ||
        !MarkerTime(b, &b_marker))
      continue;
    to_child.Add(Ms(a.sent, a_marker), Ms(b.sent, b_marker));
    back.Add(Ms(a_marker, a.reply.last), Ms(b_marker, b.reply.last));
    cpu.Add(a.cpu_us, std::max(b.cpu_us, 1.0));
  }
  program.Kill();
  floor.Kill();
  for (const char* name : {"/DORVALIS.DAT", "/before.bytes", "/after.bytes"})
    ::unlink((menu + name).c_str());
  ::rmdir(menu.c_str());
}

// Menu files of about 100 MB: --check and the load to the first frame, each in turns with
// the memchr floor.
struct BigFile {
  const char* name;
  std::string head, unit;
};

void PairedFileRuns(const std::string& directory) {
  std::string items;
  for (int i = 1; i <= 60; ++i) items += ItemTitle(1, i) + "\r\n{COMMENT}\r\n";
  std::string lf = items;
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
  const BigFile files[] = {
      {"item and comment lines", "-Menu 1\r\n", items},
      {"LF-only", "-Menu 1\n", lf},
      {"10,000-character lines", "-Menu 1\r\n", std::string(10000, 'x') + "\r\n"},
      {"empty lines", "-Menu 1\r\n", Repeat("\r\n", 1000)},
  };
  std::string folder = directory + "/big";
  ::mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/DORVALIS.DAT";
  for (const BigFile& file : files) {
    {
      std::ofstream out(path, std::ios::binary);
      out << file.head;
      for (std::size_t size = file.head.size(); size + file.unit.size() <= 100000000;
           size += file.unit.size())
        out << file.unit;
    }
    RunToEnd({options.memchr, path});  // the file in the page cache
    Pair& check = PairNamed(std::string("100 MB of ") + file.name + ": --check (ms)");
    Pair& load = PairNamed(std::string("100 MB of ") + file.name + ": load to the frame (ms)");
    for (int round = 0; round < options.file_pairs; ++round) {
      double a = RunToEnd({options.dorvalis, "--check", path});
      check.Add(a, RunToEnd({options.memchr, path}));
      Session s({options.dorvalis}, folder);
      Reply r = Await(s, kDorvalisFrame, 20000, 100);
      double loaded = Ms(s.started, r.last);
      figures["files"][std::string(file.name) + " peak KiB"].Add(
          static_cast<double>(SampleProcess(s.pid).hwm_kb));
      s.Kill();
      load.Add(loaded, RunToEnd({options.memchr, path}));
    }
  }
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
}

const std::pair<int, int> kSizes[] = {{80, 25}, {300, 100}, {1000, 300}, {65535, 65535}};
const char* const kSizeTerms[] = {"xterm-256color", "tmux-256color"};

std::string SizeName(int columns, int lines) {
  return std::to_string(columns) + " x " + std::to_string(lines);
}

// The first frame, a Down and Ctrl+L at each size, with and without background colour
// erase. The sizes of one TERM follow each other in a round (in the opposite order every
// other round), so each size is paired with the 80 x 25 of its round: the time's ratio.
void SizeRuns(const std::string& directory) {
  auto& f = figures["sizes"];
  const int rounds = std::max(1, options.pairs / 4);
  for (int round = 0; round < rounds; ++round) {
    for (const char* term : kSizeTerms) {
      std::map<std::string, std::pair<double, double>> times;  // frame, Ctrl+L (ms)
      for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        auto [columns, lines] = kSizes[round % 2 ? std::size(kSizes) - 1 - i : i];
        const std::string size = SizeName(columns, lines), tag = std::string(term) + " " + size;
        Session s({options.dorvalis}, directory, lines, columns, term);
        Reply frame = Await(s, kDorvalisFrame, 5000, 100);
        if (!frame.complete) continue;
        f[tag + " frame bytes"].Add(static_cast<double>(frame.bytes));
        KeySample down = Key(s, s.CursorKey(kDown));
        f[tag + " Down bytes"].Add(static_cast<double>(down.reply.bytes));
        KeySample redraw = Key(s, "\x0c");
        f[tag + " Ctrl+L bytes"].Add(static_cast<double>(redraw.reply.bytes));
        f[tag + " peak KiB"].Add(static_cast<double>(SampleProcess(s.pid).hwm_kb));
        if (redraw.reply.bytes > 0)
          times[size] = {Ms(s.started, frame.last), Ms(redraw.sent, redraw.reply.last)};
      }
      const std::string base = SizeName(80, 25);
      if (!times.count(base)) continue;
      for (const auto& [size, time] : times) {
        if (size == base) continue;
        const std::string tag = std::string(term) + " " + size;
        PairNamed(tag + ": first frame (ms)").Add(time.first, times[base].first);
        PairNamed(tag + ": Ctrl+L (ms)").Add(time.second, times[base].second);
      }
    }
  }
}

double Highest(const std::string& program, const std::string& metric);
double Lowest(const std::string& program, const std::string& metric);

void PairedTable() {
  std::printf(
      "\nPaired figures: the program and its floor in turns (A B A B), one ratio and one "
      "difference per round;\nmedians, quartiles in brackets. Floors: start-up = first_frame "
      "writing the program's first frame;\nkeys = replay_keys writing the program's reply to "
      "that kind of key; Y = first_frame ending at a key;\nan item = run_child, the "
      "program's bytes around the same interpreter and command line; sizes = the\nsame "
      "TERM at 80 x 25 in the same round; 100 MB files = memchr_lines.\n\n%-58s %-10s "
      "%-10s %-22s %s\n",
      "", "program", "floor", "ratio [quartiles]", "difference [quartiles]");
  for (const std::string& name : pair_order) {
    const Pair& p = pairs[name];
    if (p.ratio.Empty()) continue;
    std::printf("%-58s %-10.3f %-10.3f %.2f [%.2f-%.2f]        %+.3f [%+.3f %+.3f]\n", name.c_str(),
                p.program.Median(), p.floor.Median(), p.ratio.Median(), Quartile(p.ratio, 0.25),
                Quartile(p.ratio, 0.75), p.difference.Median(), Quartile(p.difference, 0.25),
                Quartile(p.difference, 0.75));
  }
  if (!figures.count("sizes")) return;
  std::printf(
      "\nSizes: bytes of the first frame and Ctrl+L (medians over the rounds), of a Down (the "
      "least: a\nchanged free-memory figure lengthens some), peak memory (the highest); "
      "xterm-256color has\nbackground colour erase, tmux-256color not\n\n%-30s %-12s %-10s "
      "%-12s %s\n",
      "", "frame bytes", "Down bytes", "Ctrl+L bytes", "peak KiB");
  for (const char* term : kSizeTerms) {
    for (auto [columns, lines] : kSizes) {
      std::string tag = std::string(term) + " " + SizeName(columns, lines);
      std::printf("%-30s %-12.0f %-10.0f %-12.0f %.0f\n", tag.c_str(),
                  Median("sizes", tag + " frame bytes"), Lowest("sizes", tag + " Down bytes"),
                  Median("sizes", tag + " Ctrl+L bytes"), Highest("sizes", tag + " peak KiB"));
    }
  }
}

void PairedRuns(const std::string& directory) {
  // The start-up floors' bytes: a frame of this program's.
  std::string frame_file;
  {
    Session s({options.dorvalis}, directory);
    Reply frame = Await(s, kDorvalisFrame, 5000, 100);
    frame_file = WriteFile(directory + "/paired-frame.bytes", frame.text);
  }
  const std::pair<const char*, std::function<void()>> sections[] = {
      {"start-ups", [&] { PairedStartUps(directory, frame_file); }},
      {"keys", [&] { PairedKeys(directory); }},
      {"quits", [&] { PairedQuits(directory, frame_file); }},
      {"items", [&] { PairedChildRuns(directory); }},
      {"sizes", [&] { SizeRuns(directory); }},
      {"files", [&] { PairedFileRuns(directory); }},
  };
  for (const auto& [name, run] : sections) {
    if (!options.section.empty() && options.section != name) continue;
    std::fprintf(stderr, "bench: paired %s\n", name);
    run();
  }
}

// ---------------------------------------------------------------------------------------
// The table.

const char* kPrograms[] = {"Dorvalis", "dialog", "whiptail", "pdmenu"};
bool pdmenu_measured = false;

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

double Highest(const std::string& program, const std::string& metric) {
  const Series* s = Find(program, metric);
  return s ? s->Max() : NAN;
}

double Lowest(const std::string& program, const std::string& metric) {
  const Series* s = Find(program, metric);
  return s ? s->Min() : NAN;
}

std::string Cell(const std::string& program, const std::string& metric, int decimals) {
  const Series* s = Find(program, metric);
  char text[96];
  if (!s) {
    auto ref = kPdmenuReference.find(metric);
    if (program != "pdmenu" || pdmenu_measured || ref == kPdmenuReference.end()) return "-";
    std::snprintf(text, sizeof text, "%.*f (ref)", decimals, ref->second);
    return text;
  }
  if (s->Min() == s->Max())
    std::snprintf(text, sizeof text, "%.*f", decimals, s->Median());
  else
    std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, s->Median(), decimals, s->Min(),
                  decimals, s->Max());
  return text;
}

void Row(const std::string& label, const std::string& metric, int decimals) {
  std::printf("%-38s", label.c_str());
  for (const char* program : kPrograms)
    std::printf(" %-24s", Cell(program, metric, decimals).c_str());
  std::printf("\n");
}

void Table() {
  std::printf(
      "\nUnpaired, for comparison with the peers: each program measured in a block of its own, "
      "so the\nmachine's drift lies between the columns; the floors and the goals are in the "
      "paired figures.\nmedian [min-max]\n\n%-38s",
      "");
  for (const char* program : kPrograms) std::printf(" %-24s", program);
  std::printf("\n");
  Row("start-up to first frame (ms)", "start-up ms", 2);
  Row("first frame (bytes)", "frame bytes", 0);
  for (const char* key : {"Down", "page turn", "Right"}) {
    std::string k = key;
    Row(k + " reply (bytes)", k + " bytes", 0);
    Row(k + " key to first byte (ms)", k + " first ms", 3);
    Row(k + " key to last byte (ms)", k + " last ms", 3);
    Row(k + " CPU (us)", k + " cpu us", 1);
    Row(k + " writes", k + " writes", 0);
  }
  Row("1000 keys in one write: drained (ms)", "burst ms", 2);
  Row("  writes (updates)", "burst writes", 0);
  Row("  bursts (>= 1 ms apart)", "burst bursts", 0);
  Row("  bytes", "burst bytes", 0);
  Row("  CPU (ms)", "burst cpu ms", 2);
  Row("idle CPU (% of one core)", "idle CPU %", 4);
  Row("idle output (bytes/s)", "idle bytes/s", 1);
  Row("idle updates (/s)", "idle updates/s", 2);
  Row("idle chars beyond changed clock digits", "idle extra chars", 0);
  Row("idle updates showing a past second", "idle late updates", 0);
  Row("idle wake-ups (/s)", "idle wake-ups/s", 2);
  Row("idle preemptions (/s)", "idle preemptions/s", 2);
  Row("peak memory after frame (KiB)", "peak memory KiB", 0);
  Row("peak memory after keys (KiB)", "peak memory after keys KiB", 0);
  Row("ESC to quit question / exit (ms)", "ESC ms", 1);
  std::printf("\nScaling: menu file of 1 menu of 1 item (peers: 1 item) against 12 x 60\n\n");
  Row("start-up, 1 item (ms)", "start-up ms small", 2);
  Row("first frame, 1 item (bytes)", "frame bytes small", 0);
  Row("Down, 1 item (bytes)", "Down (1 item) bytes", 0);
  Row("Down, 1 item, key to last (ms)", "Down (1 item) last ms", 3);
}

// ---------------------------------------------------------------------------------------
// The goals.

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// met: nothing when the figure was not measured in this run.
void Goal(std::optional<bool> met, const std::string& what, const std::string& figures_text) {
  std::printf("  %-13s %s\n                %s\n",
              !met   ? "not measured"
              : *met ? "met"
                     : "NOT met",
              what.c_str(), figures_text.c_str());
}

const Pair* PairOf(const std::string& name) {
  auto p = pairs.find(name);
  return p == pairs.end() || p->second.ratio.Empty() ? nullptr : &p->second;
}

void RatioGoal(const std::string& name, double limit, const std::string& what) {
  const Pair* p = PairOf(name);
  if (!p) return Goal(std::nullopt, what, name);
  Goal(p->ratio.Median() <= limit, what,
       Format("%.2f x [%.2f-%.2f]: %.3f against %.3f (%s)", p->ratio.Median(),
              Quartile(p->ratio, 0.25), Quartile(p->ratio, 0.75), p->program.Median(),
              p->floor.Median(), name.c_str()));
}

void DifferenceGoal(const std::string& name, double limit, const std::string& what) {
  const Pair* p = PairOf(name);
  if (!p) return Goal(std::nullopt, what, name);
  Goal(p->difference.Median() <= limit, what,
       Format("floor %+.3f ms [%+.3f %+.3f]: %.3f against %.3f", p->difference.Median(),
              Quartile(p->difference, 0.25), Quartile(p->difference, 0.75), p->program.Median(),
              p->floor.Median()));
}

// Bytes of a larger terminal against 80 x 25, and the paired time ratios.
void SizeGoal(const char* term, int columns, int lines) {
  const std::string base = std::string(term) + " 80 x 25 ";
  const std::string tag = std::string(term) + " " + SizeName(columns, lines);
  const std::string what = tag + ": first frame and Ctrl+L within 2 x the bytes and time of " +
                           "80 x 25, a Down's bytes as at 80 x 25";
  double frame = Median("sizes", tag + " frame bytes") / Median("sizes", base + "frame bytes");
  double redraw = Median("sizes", tag + " Ctrl+L bytes") / Median("sizes", base + "Ctrl+L bytes");
  // The least Down: a reply that a changed free-memory figure does not lengthen.
  double down = Lowest("sizes", tag + " Down bytes");
  double base_down = Lowest("sizes", base + "Down bytes");
  const Pair* frame_time = PairOf(tag + ": first frame (ms)");
  const Pair* redraw_time = PairOf(tag + ": Ctrl+L (ms)");
  if (std::isnan(frame) || std::isnan(redraw) || !frame_time || !redraw_time)
    return Goal(std::nullopt, what, tag);
  Goal(frame <= 2 && redraw <= 2 && down == base_down && frame_time->ratio.Median() <= 2 &&
           redraw_time->ratio.Median() <= 2,
       what,
       Format("bytes: frame %.2f x, Ctrl+L %.2f x, Down %.0f (80 x 25: %.0f); time: frame %.2f x "
              "[%.2f-%.2f], Ctrl+L %.2f x [%.2f-%.2f]",
              frame, redraw, down, base_down, frame_time->ratio.Median(),
              Quartile(frame_time->ratio, 0.25), Quartile(frame_time->ratio, 0.75),
              redraw_time->ratio.Median(), Quartile(redraw_time->ratio, 0.25),
              Quartile(redraw_time->ratio, 0.75)));
}

void FileGoal() {
  std::string text;
  bool met = true, any = false;
  for (const std::string& name : pair_order) {
    if (name.rfind("100 MB of ", 0) != 0) continue;
    const Pair* p = PairOf(name);
    if (!p) continue;
    any = true;
    met = met && p->ratio.Median() <= 2;
    std::string file = name.substr(10, name.size() - 10 - std::strlen(" (ms)"));
    text += Format("%s%s %.2f x", text.empty() ? "" : "; ", file.c_str(), p->ratio.Median());
  }
  const char* what = "100 MB menu files, load and --check: within 2 x the memchr floor";
  if (!any) return Goal(std::nullopt, what, "the 100 MB files");
  Goal(met, what, text);
}

// The highest peak memory of a series, or 0 when not measured.
double PeakOf(const Series* s) {
  return s && !s->Empty() ? s->Max() : 0;
}

void MemoryGoal() {
  constexpr double kLimitKiB = 1024;
  const Pair* start = PairOf("peak memory after the first frame (KiB)");
  double at_start = start ? PeakOf(&start->program) : 0;
  double after_keys = PeakOf(Find("Dorvalis", "peak memory after paired keys KiB"));
  double sizes = 0, files = 0;
  for (const auto& [metric, series] : figures["sizes"])
    if (metric.ends_with("peak KiB")) sizes = std::max(sizes, PeakOf(&series));
  for (const auto& [metric, series] : figures["files"])
    if (metric.ends_with("peak KiB")) files = std::max(files, PeakOf(&series));
  double highest = std::max({at_start, after_keys, sizes, files});
  const char* what = "peak memory (VmHWM): no more than 1024 KiB at any size and file";
  if (highest == 0) return Goal(std::nullopt, what, "peak memory");
  Goal(highest <= kLimitKiB, what,
       Format("highest %.0f KiB: after the first frame %.0f, after the keys %.0f, at the sizes "
              "%.0f, the 100 MB files %.0f (0: not measured); the floor %.0f",
              highest, at_start, after_keys, sizes, files, start ? start->floor.Median() : NAN));
}

void Goals() {
  std::printf("\nGoals, read from the paired figures (medians, quartiles in brackets)\n\n");
  RatioGoal("start-up to the first frame (ms)", 1.3,
            "start-up to the first frame: at most 1.3 x the static floor");
  DifferenceGoal("Down, key to last byte (ms)", 0.02,
                 "Down, key to last byte: at most the floor + 0.02 ms");
  RatioGoal("CPU per Down (us)", 1.4, "CPU per Down: at most 1.4 x the floor");
  DifferenceGoal("child's exit to the menu redrawn (ms)", 0.05,
                 "the child's exit to the menu redrawn: at most the floor + 0.05 ms");
  for (const char* term : kSizeTerms) {
    SizeGoal(term, 1000, 300);
    SizeGoal(term, 65535, 65535);
  }
  FileGoal();
  DifferenceGoal("Y to exit (ms)", 0.1, "Y to exit: within 0.1 ms of the floor's exit");
  MemoryGoal();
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
    else if (a == "--first-frame")
      options.first_frame = v;
    else if (a == "--replay")
      options.replay = v;
    else if (a == "--runs")
      options.runs = std::atoi(v.c_str());
    else if (a == "--keys")
      options.keys = std::atoi(v.c_str());
    else if (a == "--esc-runs")
      options.esc_runs = std::atoi(v.c_str());
    else if (a == "--small-keys")
      options.small_keys = std::atoi(v.c_str());
    else if (a == "--bursts")
      options.bursts = std::atoi(v.c_str());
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
    else if (a == "--pairs")
      options.pairs = std::atoi(v.c_str());
    else if (a == "--file-pairs")
      options.file_pairs = std::atoi(v.c_str());
    else if (a == "--paired-only")
      options.paired_only = v == "1";
    else if (a == "--section")
      options.section = v;
    else if (a == "--run-child")
      options.run_child = v;
    else {
      std::fprintf(stderr, "bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if ((argc - 1) % 2) {
    std::fprintf(stderr, "bench: %s needs a value\n", argv[argc - 1]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);

  char large_dir[] = "/tmp/dorvalis-bench-XXXXXX";
  char small_dir[] = "/tmp/dorvalis-bench-XXXXXX";
  if (!::mkdtemp(large_dir) || !::mkdtemp(small_dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  WriteFile(std::string(large_dir) + "/DORVALIS.DAT", MenuFile(12, 60));
  WriteFile(std::string(small_dir) + "/DORVALIS.DAT", MenuFile(1, 1));
  pdmenu_measured = Installed("pdmenu");

  std::printf("Dorvalis %s against its floors, dialog --menu, whiptail --menu and pdmenu\n",
              options.dorvalis.c_str());
  std::printf(
      "Conditions: pseudo-terminal 80 x 25 (other sizes where said), TERM=xterm-256color,\n"
      "LC_ALL=C.UTF-8, SHELL=/bin/sh, programs started by fork+exec; Dorvalis on a menu file of\n"
      "12 menus x 60 items, the peers on the same 60 items (menu height 15). Keys are sent when\n"
      "the output has been quiet for %d ms, never near a clock second's turn. Complete frame:\n"
      "Dorvalis = the help line text \"<ESC>=QUIT\" has arrived and no byte for 100 ms; dialog,\n"
      "whiptail = the 15th (last visible) item and \"Cancel\"; pdmenu = its first item; its time\n"
      "is that of its last byte. CPU = user + system time of the program (schedstat) from key\n"
      "to quiet. Writes = its write system calls (/proc/PID/io syscw): one write per update.\n"
      "Unpaired table: %d start-up runs (%d of them ending by ESC), %d keys of each kind, %d\n"
      "writes of 1000 keys, %d idle runs of %.0f s (peers: 1). Wake-ups = voluntary context\n"
      "switches (sleeps ended). Paired figures: %d rounds (%d for the 100 MB files). The floors\n"
      "are static programs that write back Dorvalis's own bytes from this run.\n",
      options.quiet_ms, options.runs, std::min(options.runs, options.esc_runs), options.keys,
      options.bursts, options.idle_runs, options.idle_seconds, options.pairs, options.file_pairs);
  if (!pdmenu_measured)
    std::printf(
        "pdmenu is not on PATH (not packaged in Debian 12): its column shows reference figures\n"
        "from an earlier measurement on this kind of machine, marked (ref), not measured now.\n");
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
  if (pdmenu_measured) {
    large.push_back(PdmenuProgram(WriteFile(std::string(large_dir) + "/pdmenurc", PdmenuFile(60))));
    small.push_back(PdmenuProgram(WriteFile(std::string(small_dir) + "/pdmenurc", PdmenuFile(1))));
  }
  if (options.paired_only) {
    PairedRuns(large_dir);
    PairedTable();
    Goals();
    for (const std::string& file : temporary_files) std::remove(file.c_str());
    ::rmdir(large_dir);
    ::rmdir(small_dir);
    return 0;
  }
  TimePoint begin = Clock::now();
  auto progress = [&](const std::string& name, const char* what) {
    std::fprintf(stderr, "bench: %6.1f s  %s %s\n", Ms(begin, Clock::now()) / 1000, name.c_str(),
                 what);
  };
  for (const Program& p : large) {
    if (!options.only.empty() && p.name != options.only) continue;
    progress(p.name, "start-up");
    StartUpRuns(p, "", options.runs, options.esc_runs);
    progress(p.name, "keys");
    KeyRuns(p);
    progress(p.name, "idle");
    IdleRuns(p, p.own ? options.idle_runs : std::min(1, options.idle_runs));
  }
  for (const Program& p : small) {
    if (!options.only.empty() && p.name != options.only) continue;
    progress(p.name, "small menu");
    StartUpRuns(p, " small", options.runs, 0);
    SmallKeyRuns(p);
  }
  progress("paired", "figures");
  if (options.only.empty() || options.only == "Dorvalis") PairedRuns(large_dir);
  progress("all", "done");
  Table();
  PairedTable();
  Goals();
  for (const std::string& file : temporary_files) std::remove(file.c_str());
  ::rmdir(large_dir);
  ::rmdir(small_dir);
  return 0;
}

// What the parts of the bench share: the options, a program in its own pseudo-terminal,
// the /proc figures, the programs and menus, the figures and their pairs.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

inline double Ms(TimePoint from, TimePoint to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---------------------------------------------------------------------------------------
// The options (options.cpp has their table).

struct Options {
  std::string dorvalis, first_frame, replay, memchr, run_child, idle_tick;
  int runs = 40;         // start-up runs
  int keys = 500;        // samples per key kind
  int esc_runs = 10;     // of the start-up runs, those that end by ESC (dialog takes 1 s)
  int small_keys = 100;  // Downs on the one-item menu
  int bursts = 5;        // writes of 1000 keys
  int idle_runs = 3;     // Dorvalis; the peers get one
  double idle_seconds = 10;
  int quiet_ms = 25;          // output counts as quiet after this long without a byte
  std::string dump;           // where to leave the bytes of one sample of each kind
  std::string only;           // measure only this program (and the floors, when it is Dorvalis)
  int pairs = 40;             // rounds of the paired figures (each: the program, then its floor)
  int file_pairs = 7;         // of the 100 MB files
  bool paired_only = false;   // only the paired figures
  std::string section;        // of the paired figures only this one (start-ups, keys, ...)
  std::string cpus = "auto";  // the harness's core and the programs' core, or "off"
  int fleet = 1000;           // idle Dorvalis sessions at once
  int fleet_peers = 200;      // idle sessions of each peer at once
  double fleet_seconds = 10;  // how long the idle sessions are watched
};
extern Options options;

// Parses the command line into options; false (having said why) when it cannot.
bool ParseOptions(int argc, char** argv);

// ---------------------------------------------------------------------------------------
// Cores of their own (pinning.cpp).

// Pins the harness to one core and the programs it starts to another, with SCHED_FIFO where
// the system allows it; returns the line that says what was done.
std::string PinToCores(const std::string& cpus);
// In a child between fork and exec: onto the programs' core (or, for the idle sessions,
// any core but the harness's at the normal policy).
void PlaceChild();
// In a child: placed as above, then the program (found on PATH when its name has no slash).
[[noreturn]] void PlaceAndExec(const std::vector<std::string>& argv);
// While one lives, the children are started as idle sessions are.
class IdleSessionPlacement {
 public:
  IdleSessionPlacement();
  ~IdleSessionPlacement();
  IdleSessionPlacement(const IdleSessionPlacement&) = delete;
  IdleSessionPlacement& operator=(const IdleSessionPlacement&) = delete;
};

// ---------------------------------------------------------------------------------------
// One program in its own pseudo-terminal (session.cpp).

constexpr int kBurstKeys = 1000;
// Cursor keys by their final byte, as xterm sends them.
constexpr char kUp = 'A', kDown = 'B', kRight = 'C', kHome = 'H';
// Reads further apart than this belong to separate bursts of output.
constexpr double kBurstGapMs = 1.0;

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
      PlaceAndExec(argv);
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
Reply Await(Session& s, const Done& done, int timeout_ms, int quiet_ms = options.quiet_ms);
void Drain(Session& s, int quiet_ms);
// Waits, reading, until the wall clock is between from_ms and to_ms into a second.
void InSecondWindow(Session& s, long from_ms, long to_ms);
// Keys go out well inside a wall-clock second, away from the clock's update.
void AwayFromSecondTurn(Session& s);
std::string Repeat(const std::string& text, int times);
// Separate bursts of output: reads more than kBurstGapMs apart.
int Bursts(const Reply& r);
// Strips escape sequences and control characters: what is left is the text shown.
std::string Shown(std::string_view bytes);
bool Has(std::string_view text, std::string_view what);
// Time of a program run to its end, without a terminal, its output to /dev/null.
double RunToEnd(const std::vector<std::string>& argv);
// The peak memory (VmHWM, read as it exits, stopped there by ptrace) of a program run to its
// end in directory, without a terminal, its output to /dev/null; 0 when it cannot be read.
long PeakOfRunToEnd(const std::vector<std::string>& argv, const std::string& directory);

// ---------------------------------------------------------------------------------------
// /proc figures (session.cpp).

struct ProcSample {
  double cpu_ns = 0;     // user + system, all threads (schedstat: nanoseconds)
  long writes = 0;       // write system calls of the process
  long sleeps = 0;       // voluntary switches: each one a sleep that a wake-up ends
  long preemptions = 0;  // involuntary switches: the machine's load, not the program's
  long hwm_kb = 0;
};

long StatusField(const std::string& path, const char* field);
// With switches, also the context switches and peak memory (slower: more files).
ProcSample SampleProcess(pid_t pid, bool switches = true);

// ---------------------------------------------------------------------------------------
// The programs and the menus they show (programs.cpp).

std::string ItemTitle(int menu, int item);
std::string MenuFile(int menus, int items);
std::string PdmenuFile(int items);

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::string directory;
  Done frame_done;      // the first complete frame has arrived
  bool own = false;     // Dorvalis: quit question on ESC, menus on Right
  std::string quit_ok;  // key that confirms the quit question
};

extern const Done kDorvalisFrame;
Program Dorvalis(const std::string& directory);
// dialog or whiptail with the first items of menu 1.
Program Peer(const std::string& name, int items);
Program PdmenuProgram(const std::string& menu_file);
bool Installed(const std::string& name);

// ---------------------------------------------------------------------------------------
// Figures (figures.cpp).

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
extern std::map<std::string, std::map<std::string, Series>> figures;
extern std::map<std::string, std::map<std::string, std::vector<std::string>>> texts;

// Leaves the bytes of a sample in the --dump folder.
void Keep(const std::string& program, const std::string& what, const std::string& bytes);
// Writes a file that is removed at the end of the bench.
std::string WriteFile(const std::string& path, const std::string& bytes);
void RemoveTemporaryFiles();

struct KeySample {
  Reply reply;
  TimePoint sent;
  double cpu_us = 0;
  long writes = 0;
};

const Done kAnyByte = [](std::string_view t) { return !t.empty(); };

// Writes a key and collects its reply, with the CPU time and writes the program spent on it.
KeySample Key(Session& s, const std::string& key, const Done& done = kAnyByte,
              int timeout_ms = 500);
void KeyFigures(const std::string& program, const std::string& kind, const KeySample& k);

// Paired figures: the program and its floor in turns (ABAB), so that the machine's drift
// falls on both; each round gives a ratio (program / floor) and a difference.
struct Pair {
  Series program, floor, ratio, difference;
  void Add(double a, double b) {
    program.Add(a);
    floor.Add(b);
    ratio.Add(a / b);
    difference.Add(a - b);
  }
};
extern std::map<std::string, Pair> pairs;
extern std::vector<std::string> pair_order;  // the order the table shows them in
Pair& PairNamed(const std::string& name);
const Pair* PairOf(const std::string& name);

double Quartile(const Series& s, double q);
const Series* Find(const std::string& program, const std::string& metric);
double Median(const std::string& program, const std::string& metric);
double Highest(const std::string& program, const std::string& metric);
double Lowest(const std::string& program, const std::string& metric);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------------------
// The parts that measure.

// Unpaired, each program in a block of its own (unpaired.cpp).
void StartUpRuns(const Program& p, const std::string& tag, int runs, int esc_runs);
void KeyRuns(const Program& p);
void SmallKeyRuns(const Program& p);
void IdleRuns(const Program& p, int runs);
extern bool pdmenu_measured;
void UnpairedTable();

// Paired with their floors (paired_*.cpp), by section; paired.cpp runs them.
void PairedStartUps(const std::string& directory, const std::string& frame_file);
void PairedQuits(const std::string& directory, const std::string& frame_file);
void PairedKeys(const std::string& directory);
void PairedChildRuns(const std::string& directory);
void SizeRuns(const std::string& directory);
void PairedFileRuns(const std::string& directory);
// The peak memory of --check (checks.cpp): of one run as named, in figures["check"]; of
// wholes that fill every item slot, asked each way; their table.
void CheckPeak(const std::string& name, const std::vector<std::string>& argv,
               const std::string& directory);
void CheckPeaks(const std::string& directory);
void CheckPeakTable();
// Whether a floor has said it is ready for keys; a floor that is not gets no rounds.
bool FloorReady(Session& floor, const std::string& name);
void PairedRuns(const std::string& directory);
void PairedTable();

extern const std::pair<int, int> kSizes[4];
extern const char* const kSizeTerms[2];
std::string SizeName(int columns, int lines);

// Many idle sessions at once (fleet.cpp), the program's beside as many of its floor's.
void FleetRuns(const std::vector<Program>& programs, const std::string& directory);
void FleetTable();

// The goals, read from the paired figures and the idle sessions (goals.cpp).
void Goals();

}  // namespace bench

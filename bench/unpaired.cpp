// The unpaired figures: each program (Dorvalis and its peers) in a block of its own, for
// comparison; the machine's drift lies between the columns.
#include <cmath>
#include <ctime>

#include "bench.h"

namespace bench {

bool pdmenu_measured = false;

namespace {

// What pdmenu measured in an earlier run of this bench on this kind of machine; shown (and
// used by the goals) only when pdmenu is not installed, and always marked as such.
const std::map<std::string, double> kPdmenuReference = {
    {"start-up ms", 3.47},  {"Down last ms", 0.231}, {"page turn last ms", 0.336},
    {"Down cpu us", 105.0}, {"burst ms", 31.0},
};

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

// 1000 keys in one write from the first item: Down and Up in turn, then two Downs, so that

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

const char* kPrograms[] = {"Dorvalis", "dialog", "whiptail", "pdmenu"};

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

}  // namespace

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

void UnpairedTable() {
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

}  // namespace bench

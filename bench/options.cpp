// The bench's options: one table of names, what each sets and what it means.
#include <cstring>

#include "bench.h"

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
#ifndef IDLE_TICK_BINARY
#define IDLE_TICK_BINARY "idle_tick"
#endif
#ifndef RUN_CHILD_BINARY
#define RUN_CHILD_BINARY "run_child"
#endif

namespace bench {

Options options = [] {
  Options o;
  o.dorvalis = DORVALIS_BINARY;
  o.first_frame = FIRST_FRAME_BINARY;
  o.replay = REPLAY_BINARY;
  o.memchr = MEMCHR_BINARY;
  o.run_child = RUN_CHILD_BINARY;
  o.idle_tick = IDLE_TICK_BINARY;
  return o;
}();

namespace {

struct OptionRow {
  const char* name;
  std::function<void(const char*)> set;
  const char* help;
};

std::function<void(const char*)> Text(std::string* into) {
  return [into](const char* v) { *into = v; };
}
std::function<void(const char*)> Number(int* into) {
  return [into](const char* v) { *into = std::atoi(v); };
}
std::function<void(const char*)> Seconds(double* into) {
  return [into](const char* v) { *into = std::atof(v); };
}

const std::vector<OptionRow>& Table() {
  static const std::vector<OptionRow> rows = {
      {"--dorvalis", Text(&options.dorvalis), "PATH: the program measured"},
      {"--first-frame", Text(&options.first_frame), "PATH: the floor of start-up and Y"},
      {"--replay", Text(&options.replay), "PATH: the floor of the keys"},
      {"--run-child", Text(&options.run_child), "PATH: the floor of an item's run"},
      {"--memchr", Text(&options.memchr), "PATH: the floor of the 100 MB files"},
      {"--idle-tick", Text(&options.idle_tick), "PATH: the floor of the idle sessions"},
      {"--runs", Number(&options.runs), "N: unpaired start-up runs (40)"},
      {"--keys", Number(&options.keys), "N: unpaired keys of each kind (500)"},
      {"--esc-runs", Number(&options.esc_runs),
       "N: of the start-up runs, those ending by ESC (10)"},
      {"--small-keys", Number(&options.small_keys), "N: Downs on the one-item menu (100)"},
      {"--bursts", Number(&options.bursts), "N: unpaired writes of 1000 keys (5)"},
      {"--idle-runs", Number(&options.idle_runs), "N: idle runs of Dorvalis; peers get one (3)"},
      {"--idle-seconds", Seconds(&options.idle_seconds), "S: length of an idle run (10)"},
      {"--quiet-ms", Number(&options.quiet_ms),
       "N: output is quiet after N ms without a byte (25)"},
      {"--dump", Text(&options.dump), "DIR: leave the bytes of one sample of each kind there"},
      {"--only", Text(&options.only), "NAME: the unpaired figures of this program only"},
      {"--pairs", Number(&options.pairs), "N: rounds of the paired figures (40)"},
      {"--file-pairs", Number(&options.file_pairs), "N: rounds of the 100 MB files (7)"},
      {"--paired-only", [](const char* v) { options.paired_only = std::strcmp(v, "1") == 0; },
       "1: only the paired figures and the idle sessions"},
      {"--section", Text(&options.section),
       "NAME: only this part: start-ups, keys, quits, items, sizes, files, fleet"},
      {"--cpus", Text(&options.cpus),
       "H,P: the harness on core H, the programs on core P; auto (the last two cores), off"},
      {"--fleet", Number(&options.fleet), "N: idle Dorvalis sessions at once (1000; 0: none)"},
      {"--fleet-peers", Number(&options.fleet_peers), "N: idle sessions of each peer (200)"},
      {"--fleet-seconds", Seconds(&options.fleet_seconds), "S: how long they are watched (10)"},
  };
  return rows;
}

void Usage() {
  std::fprintf(stderr, "usage: bench [OPTION VALUE]...\n");
  for (const OptionRow& row : Table()) std::fprintf(stderr, "  %-16s %s\n", row.name, row.help);
}

}  // namespace

bool ParseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; i += 2) {
    const OptionRow* row = nullptr;
    for (const OptionRow& r : Table())
      if (std::strcmp(r.name, argv[i]) == 0) row = &r;
    if (!row) {
      if (std::strcmp(argv[i], "--help") != 0)
        std::fprintf(stderr, "bench: unknown option %s\n", argv[i]);
      Usage();
      return false;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "bench: %s needs a value\n", argv[i]);
      return false;
    }
    row->set(argv[i + 1]);
  }
  return true;
}

}  // namespace bench

// Dorvalis side by side with its floors and with dialog --menu, whiptail --menu and (when
// installed) pdmenu on the same 60-item menu. The parts, by what they measure:
//
//   unpaired.cpp       each program in a block of its own, for comparison with the peers
//   paired_starts.cpp  start-up to the first frame, Y to the exit      floor: first_frame
//   paired_keys.cpp    Down, the page turn, Right, 1000 keys at once   floor: replay_keys
//   paired_items.cpp   an item's run, to the child and back            floor: run_child
//   paired_sizes.cpp   terminals up to 65535 x 65535                   against 80 x 25
//   paired_files.cpp   100 MB menu files, --check and the load         floor: memchr_lines
//   checks.cpp         the peak memory of --check: 100 MB files, all 720 slots, drop-ins
//   fleet.cpp          1000 idle sessions at once beside the peers'
//   goals.cpp          the goals, read from the paired figures and the idle sessions
//   session.cpp, programs.cpp, figures.cpp, pinning.cpp, options.cpp: what they share
//
// Every program runs in its own pseudo-terminal (80 x 25 unless said otherwise) with
// TERM=xterm-256color in the C.UTF-8 locale, started directly (fork and exec, no shell).
// Keys are written only when the output has gone quiet, and never close to the turn of a
// wall-clock second (so that a clock update does not land inside a key's reply). Times come
// from the monotonic clock around ppoll and read of the pseudo-terminal's master side. The
// harness runs on a core of its own and the programs with their floors on another, at
// SCHED_FIFO where allowed (--cpus).
//
// The floors replay what Dorvalis sent earlier in the same run: first_frame writes the bytes
// of its first frame, replay_keys the bytes of its reply to one kind of key, run_child its
// bytes around an item's interpreter, so each floor costs what the pseudo-terminal and the
// kernel cost for that many bytes. Every figure beside a floor is measured in turns with it
// (A B A B), each round giving a ratio and a difference; the table of the peers is not.
//
// `bench --help` lists the options (options.cpp).
#include <sys/stat.h>

#include <cstring>

#include "bench.h"

using namespace bench;

int main(int argc, char** argv) {
  if (!ParseOptions(argc, argv)) return 2;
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
  const std::string cores = PinToCores(options.cpus);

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
  std::printf("%s\n", cores.c_str());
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
  const bool fleet = options.section.empty() || options.section == "fleet";
  if (options.paired_only) {
    if (options.section != "fleet") PairedRuns(large_dir);
    if (fleet) FleetRuns(large, large_dir);
    PairedTable();
    FleetTable();
    Goals();
    RemoveTemporaryFiles();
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
  progress("idle sessions", "at once");
  if (fleet) FleetRuns(large, large_dir);
  progress("all", "done");
  UnpairedTable();
  PairedTable();
  FleetTable();
  Goals();
  RemoveTemporaryFiles();
  ::rmdir(large_dir);
  ::rmdir(small_dir);
  return 0;
}
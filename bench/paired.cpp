// The paired figures: their sections, run in order, and their table.
#include <cmath>

#include "bench.h"

namespace bench {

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
  CheckPeakTable();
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

}  // namespace bench

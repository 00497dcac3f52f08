// Terminals of 300 x 100 up to 65535 x 65535, with and without background colour erase,
// each paired with 80 x 25 in the same round.

#include "bench.h"

namespace bench {

const std::pair<int, int> kSizes[4] = {{80, 25}, {300, 100}, {1000, 300}, {65535, 65535}};
const char* const kSizeTerms[2] = {"xterm-256color", "tmux-256color"};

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

}  // namespace bench

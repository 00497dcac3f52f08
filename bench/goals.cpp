// The goals, read from the paired figures (and the idle sessions'), met or not.
#include <cmath>
#include <cstring>

#include "bench.h"

namespace bench {

namespace {

// met: nothing when the figure was not measured in this run.
void Goal(std::optional<bool> met, const std::string& what, const std::string& figures_text) {
  std::printf("  %-13s %s\n                %s\n",
              !met   ? "not measured"
              : *met ? "met"
                     : "NOT met",
              what.c_str(), figures_text.c_str());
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
    text += Format("%s%s %.2f x [%.2f-%.2f]", text.empty() ? "" : "; ", file.c_str(),
                   p->ratio.Median(), Quartile(p->ratio, 0.25), Quartile(p->ratio, 0.75));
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
  double checks = 0;
  for (const auto& [metric, series] : figures["check"]) checks = std::max(checks, PeakOf(&series));
  double highest = std::max({at_start, after_keys, sizes, files, checks});
  const char* what = "peak memory (VmHWM): no more than 1024 KiB at any size and file, --check too";
  if (highest == 0) return Goal(std::nullopt, what, "peak memory");
  Goal(highest <= kLimitKiB, what,
       Format("highest %.0f KiB: after the first frame %.0f, after the keys %.0f, at the sizes "
              "%.0f, the 100 MB files %.0f, --check %.0f (0: not measured); the floor %.0f",
              highest, at_start, after_keys, sizes, files, checks,
              start ? start->floor.Median() : NAN));
}

// Per session, the private memory's median against a quarter of dialog's.
void IdleMemoryGoal() {
  const char* what = "idle sessions: private memory per session at most a quarter of dialog's";
  const Series* own = Find("fleet Dorvalis", "private KiB");
  const Series* dialog = Find("fleet dialog", "private KiB");
  if (!own || !dialog) return Goal(std::nullopt, what, "private memory of idle sessions");
  Goal(own->Median() <= dialog->Median() / 4, what,
       Format("%.0f KiB [%.0f-%.0f] against dialog's %.0f [%.0f-%.0f]: %.2f of it", own->Median(),
              Quartile(*own, 0.25), Quartile(*own, 0.75), dialog->Median(), Quartile(*dialog, 0.25),
              Quartile(*dialog, 0.75), own->Median() / dialog->Median()));
}

// The CPU of all the idle sessions, as 1000 of them would spend it.
void IdleCpuGoal() {
  const char* what = "1000 idle sessions together: at most 1 % of one core";
  const Series* all = Find("fleet Dorvalis", "all cpu %");
  const Series* each = Find("fleet Dorvalis", "cpu us/s");
  const Series* n = Find("fleet Dorvalis", "sessions");
  if (!all || !each || !n || n->Median() == 0) return Goal(std::nullopt, what, "idle sessions");
  const double per_thousand = all->Median() * 1000 / n->Median();
  Goal(per_thousand <= 1, what,
       Format("%.3f %% (%.0f sessions); per session %.2f us/s [%.2f-%.2f], %.0f wake-ups/s in all; "
              "the floor of a wake-up and a write a second: %.3f %%",
              per_thousand, n->Median(), each->Median(), Quartile(*each, 0.25),
              Quartile(*each, 0.75), Median("fleet Dorvalis", "all wake-ups/s"),
              Median("fleet floor", "all cpu %") * 1000 /
                  std::max(1.0, Median("fleet floor", "sessions"))));
}

}  // namespace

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
  DifferenceGoal("Y to exit (ms)", 0.03, "Y to exit: within 0.03 ms of the floor's exit");
  MemoryGoal();
  IdleMemoryGoal();
  IdleCpuGoal();
}

}  // namespace bench

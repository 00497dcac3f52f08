// An item's run, in turns with run_child, which writes the program's bytes around the same
// interpreter and command line.
#include <sys/stat.h>

#include "bench.h"

namespace bench {

namespace {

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

}  // namespace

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

}  // namespace bench

// Start-up to the first frame and Y to the exit, each in turns with first_frame, which
// writes the program's first frame (and ends at a key).

#include <memory>

#include "bench.h"

namespace bench {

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

// ESC and Y: from Y to the end of the process, in turns with a floor that at a key writes
// the program's bytes after Y, puts the terminal's modes back after the output has drained,
// as the program does, and ends.
void PairedQuits(const std::string& directory, const std::string& frame_file) {
  Pair& pair = PairNamed("Y to exit (ms)");
  // From Y to the end of a session at its question: the milliseconds, or 0 when it stayed;
  // the bytes it wrote meanwhile.
  auto exit_after_y = [](Session& s, std::string* bytes = nullptr) {
    AwayFromSecondTurn(s);
    TimePoint sent = Clock::now();
    s.Send("Y");
    Reply end = Await(
        s, [](std::string_view) { return false; }, 3000);
    if (bytes) *bytes = end.text;
    return s.hung_up ? Ms(sent, s.hangup_time) : 0.0;
  };
  auto at_question = [&directory] {
    auto s = std::make_unique<Session>(std::vector<std::string>{options.dorvalis}, directory);
    Await(*s, kDorvalisFrame, 5000, 100);
    Key(*s, "\x1b", [](std::string_view t) { return Has(t, "(Y/N)"); });
    return s;
  };
  std::string end_bytes;
  if (exit_after_y(*at_question(), &end_bytes) == 0) {
    std::fprintf(stderr, "bench: the program did not end at Y: no pairs for it\n");
    return;
  }
  const std::string end_file = WriteFile(directory + "/end.bytes", end_bytes);
  for (int round = 0; round < options.pairs; ++round) {
    double a = 0, b = 0;
    if ((a = exit_after_y(*at_question())) == 0) continue;
    {
      Session floor({options.first_frame, frame_file, "--exit-on-key", end_file}, directory);
      Await(floor, kDorvalisFrame, 5000, 100);
      if ((b = exit_after_y(floor)) == 0) continue;
    }
    pair.Add(a, b);
  }
}

// An item whose command line writes one marker byte through the interpreter and ends:
// Enter to the marker's arrival (the terminal handed to the child, the interpreter
// started), and the marker to the last byte of the menu drawn again (the interpreter's

}  // namespace bench

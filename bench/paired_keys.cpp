// The keys, each in turns with replay_keys, which writes the program's reply to that kind of
// key for every read of keys.

#include "bench.h"

namespace bench {

bool FloorReady(Session& floor, const std::string& name) {
  if (Await(
          floor, [](std::string_view t) { return Has(t, "ready"); }, 5000, 50)
          .complete)
    return true;
  std::fprintf(stderr, "bench: the floor of %s did not start: no pairs for it\n", name.c_str());
  return false;
}

namespace {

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

}  // namespace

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

}  // namespace bench

// The figures of a run, the pairs of the paired ones, and a key with what it cost.
#include <cmath>
#include <cstdarg>
#include <fstream>

#include "bench.h"

namespace bench {

std::map<std::string, std::map<std::string, Series>> figures;
std::map<std::string, std::map<std::string, std::vector<std::string>>> texts;
std::map<std::string, Pair> pairs;
std::vector<std::string> pair_order;

void Keep(const std::string& program, const std::string& what, const std::string& bytes) {
  if (options.dump.empty()) return;
  std::string name = options.dump + "/" + program + "-" + what + ".bytes";
  std::ofstream(name, std::ios::binary) << bytes;
}

std::vector<std::string> temporary_files;

std::string WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  temporary_files.push_back(path);
  return path;
}

void RemoveTemporaryFiles() {
  for (const std::string& file : temporary_files) std::remove(file.c_str());
  temporary_files.clear();
}

// Writes a key and collects its reply, with the CPU time and writes the program spent on it.
KeySample Key(Session& s, const std::string& key, const Done& done, int timeout_ms) {
  KeySample k;
  AwayFromSecondTurn(s);
  ProcSample before = SampleProcess(s.pid, false);
  k.sent = Clock::now();
  s.Send(key);
  k.reply = Await(s, done, timeout_ms);
  ProcSample after = SampleProcess(s.pid, false);
  k.cpu_us = (after.cpu_ns - before.cpu_ns) / 1000;
  k.writes = after.writes - before.writes;
  return k;
}

void KeyFigures(const std::string& program, const std::string& kind, const KeySample& k) {
  auto& f = figures[program];
  f[kind + " bytes"].Add(static_cast<double>(k.reply.bytes));
  f[kind + " cpu us"].Add(k.cpu_us);
  f[kind + " writes"].Add(static_cast<double>(k.writes));
  texts[program][kind].push_back(k.reply.text);
  if (k.reply.bytes == 0) return;
  f[kind + " first ms"].Add(Ms(k.sent, k.reply.first));
  f[kind + " last ms"].Add(Ms(k.sent, k.reply.last));
}

// Start-up to the first complete frame; peak memory then; on the first esc_runs, ESC and the

Pair& PairNamed(const std::string& name) {
  if (!pairs.count(name)) pair_order.push_back(name);
  return pairs[name];
}

double Quartile(const Series& s, double q) {
  std::vector<double> v = s.values;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

const Series* Find(const std::string& program, const std::string& metric) {
  auto p = figures.find(program);
  if (p == figures.end()) return nullptr;
  auto m = p->second.find(metric);
  return m == p->second.end() || m->second.Empty() ? nullptr : &m->second;
}

double Median(const std::string& program, const std::string& metric) {
  const Series* s = Find(program, metric);
  return s ? s->Median() : NAN;
}

double Highest(const std::string& program, const std::string& metric) {
  const Series* s = Find(program, metric);
  return s ? s->Max() : NAN;
}

double Lowest(const std::string& program, const std::string& metric) {
  const Series* s = Find(program, metric);
  return s ? s->Min() : NAN;
}

std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const Pair* PairOf(const std::string& name) {
  auto p = pairs.find(name);
  return p == pairs.end() || p->second.ratio.Empty() ? nullptr : &p->second;
}

}  // namespace bench

// Menu files of about 100 MB: --check and the load to the first frame, each in turns with
// memchr_lines, which counts the lines with memchr; then the peak memory of --check.
#include <sys/stat.h>

#include <fstream>

#include "bench.h"

namespace bench {

namespace {

struct BigFile {
  const char* name;
  std::string head, unit;
};

}  // namespace

void PairedFileRuns(const std::string& directory) {
  std::string items;
  for (int i = 1; i <= 60; ++i) items += ItemTitle(1, i) + "\r\n{COMMENT}\r\n";
  std::string lf = items;
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
  const BigFile files[] = {
      {"item and comment lines", "-Menu 1\r\n", items},
      {"LF-only", "-Menu 1\n", lf},
      {"10,000-character lines", "-Menu 1\r\n", std::string(10000, 'x') + "\r\n"},
      {"empty lines", "-Menu 1\r\n", Repeat("\r\n", 1000)},
  };
  std::string folder = directory + "/big";
  ::mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/DORVALIS.DAT";
  for (const BigFile& file : files) {
    {
      std::ofstream out(path, std::ios::binary);
      out << file.head;
      for (std::size_t size = file.head.size(); size + file.unit.size() <= 100000000;
           size += file.unit.size())
        out << file.unit;
    }
    RunToEnd({options.memchr, path});  // the file in the page cache
    Pair& check = PairNamed(std::string("100 MB of ") + file.name + ": --check (ms)");
    Pair& load = PairNamed(std::string("100 MB of ") + file.name + ": load to the frame (ms)");
    for (int round = 0; round < options.file_pairs; ++round) {
      double a = RunToEnd({options.dorvalis, "--check", path});
      check.Add(a, RunToEnd({options.memchr, path}));
      Session s({options.dorvalis}, folder);
      Reply r = Await(s, kDorvalisFrame, 20000, 100);
      double loaded = Ms(s.started, r.last);
      figures["files"][std::string(file.name) + " peak KiB"].Add(
          static_cast<double>(SampleProcess(s.pid).hwm_kb));
      s.Kill();
      load.Add(loaded, RunToEnd({options.memchr, path}));
    }
    CheckPeak(std::string("100 MB of ") + file.name, {options.dorvalis, "--check", path}, "");
  }
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
  CheckPeaks(directory);
}

}  // namespace bench

// The peak memory of --check: the 100 MB files, and wholes that fill every one of the 720
// item slots with long titles and command lines, as one file and as a menu file with drop-in
// files, asked each way (a candidate in a file's place, for an account, restricted); and the
// files whose findings end a load.
#include <sys/stat.h>

#include <fstream>

#include "bench.h"

namespace bench {

namespace {

// The runs of each case; the table and the goal take the highest.
constexpr int kPeakRuns = 3;

std::vector<std::string> check_order;

// 60 items after a menu line: titles of 250 characters, command lines of 255 bytes.
std::string FullMenu(int menu) {
  std::string text = "-Menu " + std::to_string(menu) + " " + std::string(40, 'M') + "\n";
  for (int item = 1; item <= 60; ++item) {
    std::string title = "Item " + std::to_string(item) + " of menu " + std::to_string(menu) + " ";
    text += title + std::string(250 - title.size(), 't') + "\n";
    text += "echo " + std::string(250, 'c') + "\n";
  }
  return text;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

void CheckPeak(const std::string& name, const std::vector<std::string>& argv,
               const std::string& directory) {
  if (!figures["check"].count(name)) check_order.push_back(name);
  for (int run = 0; run < kPeakRuns; ++run)
    if (long peak = PeakOfRunToEnd(argv, directory); peak > 0)
      figures["check"][name].Add(static_cast<double>(peak));
}

void CheckPeaks(const std::string& directory) {
  const std::string full = directory + "/check-full", whole = directory + "/check-whole";
  const std::string drop_ins = whole + "/dorvalis.d";
  for (const std::string& folder : {full, whole, drop_ins}) ::mkdir(folder.c_str(), 0755);
  std::string all;
  for (int menu = 1; menu <= 12; ++menu) all += FullMenu(menu);
  Write(full + "/dorvalis.dat", all);
  Write(whole + "/dorvalis.dat", FullMenu(1));
  std::vector<std::string> files;
  for (int menu = 2; menu <= 12; ++menu)
    files.push_back(drop_ins + "/" + std::to_string(menu + 10) + ".dat");
  for (int menu = 2; menu <= 12; ++menu) Write(files[menu - 2], FullMenu(menu));
  const std::string& program = options.dorvalis;
  CheckPeak("720 slots in one file", {program, "--check", "dorvalis.dat"}, full);
  CheckPeak("720 slots in one file, -r", {program, "-r", "--check", "dorvalis.dat"}, full);
  CheckPeak("720 slots in one file, --for root",
            {program, "--check", "--for", "root", "dorvalis.dat"}, full);
  CheckPeak("720 slots in a menu file and 11 drop-in files", {program, "--check", "."}, whole);
  CheckPeak("the same, -r", {program, "-r", "--check", "."}, whole);
  CheckPeak("the same, --for root", {program, "--check", "--for", "root", "."}, whole);
  CheckPeak("the same, a candidate --as a drop-in file",
            {program, "--check", "--as", files.back(), full + "/dorvalis.dat"}, whole);
  CheckPeak(
      "the same, -r --for root --as a drop-in file",
      {program, "-r", "--check", "--for", "root", "--as", files.back(), full + "/dorvalis.dat"},
      whole);
  // A folder of many small files: what the check keeps of each file, its report lines.
  const std::string many = directory + "/check-many", many_drop_ins = many + "/dorvalis.d";
  for (const std::string& folder : {many, many_drop_ins}) ::mkdir(folder.c_str(), 0755);
  Write(many + "/dorvalis.dat", "-Main\nOne\ntrue\n");
  std::vector<std::string> small;
  for (int file = 100; file < 400; ++file) {
    small.push_back(many_drop_ins + "/" + std::to_string(file) + ".dat");
    Write(small.back(), "-Main\nItem " + std::to_string(file) + "\ntrue\n");
  }
  CheckPeak("a menu file and 300 drop-in files of one item", {program, "--check", "."}, many);
  for (const std::string& file : small) std::remove(file.c_str());
  std::remove((many + "/dorvalis.dat").c_str());
  for (const std::string& folder : {many_drop_ins, many}) ::rmdir(folder.c_str());
  // The findings that end a load.
  Write(full + "/empty.dat", "");
  Write(full + "/last.dat", "-Menu\nItem\ntrue\nLast\n");
  CheckPeak("an empty file", {program, "--check", "empty.dat"}, full);
  CheckPeak("a last title without its command line", {program, "--check", "last.dat"}, full);
  for (const std::string& file : files) std::remove(file.c_str());
  for (const char* name : {"/empty.dat", "/last.dat"}) std::remove((full + name).c_str());
  std::remove((whole + "/dorvalis.dat").c_str());
  std::remove((full + "/dorvalis.dat").c_str());
  for (const std::string& folder : {drop_ins, whole, full}) ::rmdir(folder.c_str());
}

void CheckPeakTable() {
  if (!figures.count("check")) return;
  std::printf("\nPeak memory of --check (VmHWM as it exits; the highest of %d runs)\n\n",
              kPeakRuns);
  for (const std::string& name : check_order)
    std::printf("%-58s %.0f KiB\n", name.c_str(), Highest("check", name));
}

}  // namespace bench

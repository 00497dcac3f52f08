// The link order of the program: the code that a start-up and a few keys run, in the order
// it first runs, as a linker script that puts it first. The static program is mostly the C
// library's code; laid out as the archives come, what a start-up runs is spread over nearly
// every page of it, and each page it touches brings its neighbours in with it. Side by
// side, they take a few pages. The script is a file of the tree that the build reads;
// `make link-order` writes it again from a trace of the program built.
//
//   link_order PROGRAM MAP ORDER                 trace PROGRAM, write ORDER
//   link_order --check MAP ORDER                 ORDER names only code that MAP's link holds
//   link_order --check-trace PROGRAM MAP ORDER   ORDER holds all the code a trace runs
//
// MAP is PROGRAM's link map (ld -Map). The program runs in a pseudo-terminal of 80 x 25 on
// a menu file of 12 menus of 60 items in a folder of its own, traced: every function of its
// symbol table starts with a breakpoint that is taken away at its first call. The input
// sections that hold the functions called go into ORDER, in that order, as an output
// section before .text, together with those that traced checks run (`--check` of the same
// file, of files with findings, of a whole with drop-in files, with --as, -r and --for): what
// both run first, then what only the menu runs, then what only the checks run.
// Where the trace cannot run (no ptrace, another processor), nothing is written and the
// trace's check has nothing to check (status 77). The checks list what they find and end
// with status 1.
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keys after the first frame, one at a time: the moves, the page turned by a Down and by
// the page keys, the menus beside and round the end, a redraw; in both cursor key modes.
const char* const kKeys[] = {"\x1b[B", "\x1bOB", "\x1b[A", "\x1bOA", "\x1b[6~", "\x1b[5~", "\x1b[C",
                             "\x1bOC", "\x1b[D", "\x1bOD", "\x1b[F", "\x1b[H",  "\x0c"};
// Then keys that come faster than they are drawn, in one write each.
constexpr int kDownsToTurnThePage = 20;
constexpr int kRightsRound = 13;
constexpr int kBurst = 200;
// How long the program is quiet once it has drawn: the first frame, a key.
constexpr auto kFrameQuiet = std::chrono::milliseconds(200);
constexpr auto kKeyQuiet = std::chrono::milliseconds(60);
// How long after a breakpoint the trace looks for the next without sleeping.
constexpr auto kBusy = std::chrono::milliseconds(2);
// The output section of the order.
constexpr const char* kFirstSection = ".text.first";

// The menu file of the trace: as many menus and items as the program shows.
std::string MenuFile() {
  std::string text;
  for (int menu = 1; menu <= 12; ++menu) {
    text += "-Menu " + std::to_string(menu) + "\r\n";
    for (int item = 1; item <= 60; ++item)
      text += "Item " + std::to_string(item) + " of menu " + std::to_string(menu) + "\r\ntrue\r\n";
  }
  return text;
}

// A menu file with a finding of most kinds, so that the check's code for what it reports
// is placed together too: long lines, long titles, empty and odd command lines, "#@only" lines.
std::string FileWithFindings() {
  std::string text = "# findings\n-" + std::string(70, 'M') + "\n";
  for (int item = 1; item <= 12; ++item)
    text += std::string(80, 't') + "\n" + std::string(300, 'c') + "\n" + "A:\n";
  text += "T\n\n#@only grp=x\nU\n>\n#@only user=root\n\nV\nls >Name: \"\n";
  for (int item = 1; item <= 60; ++item) text += "W\nw\n";
  return text;
}

std::string Repeat(const char* key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

struct InputSection {
  unsigned long address = 0;
  unsigned long size = 0;
  std::string name;  // .text.main, .text
  std::string file;  // libc.a(malloc.o), CMakeFiles/.../main.cpp.o
};

// The functions of the program's symbol table, by address.
std::vector<unsigned long> FunctionStarts(const std::string& path) {
  std::vector<unsigned long> starts;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return starts;
  void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return starts;
  const auto* base = static_cast<const unsigned char*>(map);
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
      header->e_ident[EI_CLASS] == ELFCLASS64) {
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
      if (sections[i].sh_type != SHT_SYMTAB) continue;
      const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + sections[i].sh_offset);
      std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
      for (std::size_t s = 0; s < count; ++s) {
        int type = ELF64_ST_TYPE(symbols[s].st_info);
        // A function of no given size is one too (the start files' frame_dummy, which every
        // start runs, and __do_global_dtors_aux, which every exit runs).
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbols[s].st_shndx == SHN_UNDEF ||
            symbols[s].st_shndx >= header->e_shnum)
          continue;
        if (!(sections[symbols[s].st_shndx].sh_flags & SHF_EXECINSTR)) continue;
        starts.push_back(symbols[s].st_value);
      }
    }
  }
  ::munmap(map, static_cast<std::size_t>(st.st_size));
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

bool IsHex(std::string_view word) {
  return word.size() > 2 && word.substr(0, 2) == "0x";
}

// Whether a line of the map starts one of the output sections of code: .text, or the one
// of the order before it.
bool StartsCodeSection(const std::string& line) {
  std::string name = line.substr(0, line.find_first_of(" \t"));
  return name == ".text" || name == kFirstSection;
}

// The input sections of the output sections of code, as ld's map lists them: the section's
// name, then (on the same line or the next) its address, size and file.
std::vector<InputSection> TextSections(const std::string& path) {
  std::vector<InputSection> found;
  std::ifstream in(path);
  std::string line, pending;
  bool in_text = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != ' ') {
      in_text = StartsCodeSection(line);
      pending.clear();
      continue;
    }
    if (!in_text) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() == 1 && line.size() > 1 && line[0] == ' ' && line[1] == '.') {
      pending = w[0];
      continue;
    }
    std::string name;
    std::size_t at = 0;
    if (w.size() == 4 && line[1] == '.' && IsHex(w[1]) && IsHex(w[2])) {
      name = w[0];
      at = 1;
    } else if (w.size() == 3 && !pending.empty() && IsHex(w[0]) && IsHex(w[1])) {
      name = pending;
    } else {
      pending.clear();
      continue;
    }
    pending.clear();
    InputSection section;
    section.name = name;
    section.address = std::stoul(w[at], nullptr, 16);
    section.size = std::stoul(w[at + 1], nullptr, 16);
    section.file = w[at + 2];
    if (section.size > 0) found.push_back(section);
  }
  std::sort(found.begin(), found.end(),
            [](const InputSection& a, const InputSection& b) { return a.address < b.address; });
  return found;
}

// The file part of a linker script's input section description: an archive's member as
// *libc.a:malloc.o, an object by its own name.
std::string FilePattern(const std::string& file) {
  std::size_t open = file.rfind('(');
  if (open != std::string::npos && file.back() == ')') {
    std::string archive = file.substr(0, open);
    archive = archive.substr(archive.rfind('/') + 1);
    return "*" + archive + ":" + file.substr(open + 1, file.size() - open - 2);
  }
  return "*" + file.substr(file.rfind('/') + 1);
}

class Trace {
 public:
  Trace(std::vector<unsigned long> starts) : starts_(std::move(starts)) {}

  // The functions in the order of their first call; empty when the program could not run.
  // With keys, the menu through the keys; without, a run to its end (as --check).
  std::vector<unsigned long> Run(const std::string& program, const std::string& folder,
                                 const std::vector<std::string>& arguments, bool keys) {
#if defined(__x86_64__)
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return {};
    pid_ = ::fork();
    if (pid_ < 0) return {};
    if (pid_ == 0) {
      ::close(master_);
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
      if (slave > 2) ::close(slave);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::unsetenv("LINES");
      ::unsetenv("COLUMNS");
      ::unsetenv("TMOUT");
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      // Untraced, the menu would wait for keys for ever.
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(slave);
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return {};
    // A child spawned by vfork shares the breakpoints until it execs, so it is traced until
    // then: what it runs is the program's code too (the spawn of id and getent).
    ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
             reinterpret_cast<void*>(PTRACE_O_EXITKILL | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE |
                                     PTRACE_O_TRACEEXEC));
    if (!SetBreakpoints()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      return {};
    }
    ::ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // The first frame, then each key with what it draws.
    bool alive = RunUntilQuiet(deadline, true);
    while (!keys && alive) alive = RunUntilQuiet(deadline, true);
    if (!keys) alive = false;
    std::vector<std::string> keys_sent(std::begin(kKeys), std::end(kKeys));
    for (int i = 0; i < kDownsToTurnThePage; ++i) keys_sent.push_back("\x1bOB");
    for (int i = 0; i < kRightsRound; ++i) keys_sent.push_back("\x1bOC");
    keys_sent.push_back(Repeat("\x1bOB", kBurst));
    keys_sent.push_back(Repeat("\x1b[A", kBurst));
    for (const std::string& key : keys_sent) {
      if (!alive) break;
      [[maybe_unused]] ssize_t n = ::write(master_, key.data(), key.size());
      alive = RunUntilQuiet(deadline, false);
    }
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status))
      ::ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
    ::close(master_);
    return called_;
#else
    (void)program;
    (void)folder;
    (void)arguments;
    (void)keys;
    return {};
#endif
  }

 private:
#if defined(__x86_64__)
  bool SetBreakpoints() {
    for (unsigned long address : starts_) {
      errno = 0;
      long word = ::ptrace(PTRACE_PEEKTEXT, pid_, reinterpret_cast<void*>(address), nullptr);
      if (errno != 0) return false;
      original_[address] = static_cast<unsigned char>(word & 0xff);
      long trapped = static_cast<long>((static_cast<unsigned long>(word) & ~0xfful) | 0xcc);
      if (::ptrace(PTRACE_POKETEXT, pid_, reinterpret_cast<void*>(address),
                   reinterpret_cast<void*>(trapped)) != 0)
        return false;
    }
    return true;
  }

  // A breakpoint taken by `who`: the function's first byte back, and on from its start.
  void TakeBreakpoint(pid_t who) {
    user_regs_struct regs{};
    if (::ptrace(PTRACE_GETREGS, who, nullptr, &regs) != 0) return;
    unsigned long address = regs.rip - 1;
    auto it = original_.find(address);
    if (it == original_.end()) return;
    long word = ::ptrace(PTRACE_PEEKTEXT, who, reinterpret_cast<void*>(address), nullptr);
    long restored = static_cast<long>((static_cast<unsigned long>(word) & ~0xfful) | it->second);
    ::ptrace(PTRACE_POKETEXT, who, reinterpret_cast<void*>(address),
             reinterpret_cast<void*>(restored));
    regs.rip = address;
    ::ptrace(PTRACE_SETREGS, who, nullptr, &regs);
    original_.erase(it);
    called_.push_back(address);
  }

  // Runs the program until it has been quiet for a while (no output, no first call);
  // false once it has ended.
  bool RunUntilQuiet(Clock::time_point deadline, bool first) {
    auto last = Clock::now();
    auto last_stop = Clock::time_point{};
    bool heard = !first;
    while (Clock::now() < deadline) {
      // Soon after a breakpoint the next one often follows at once, and the program waits
      // stopped until it is seen: look again without sleeping.
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, Clock::now() - last_stop < kBusy ? 0 : 5) > 0) {
        char buffer[4096];
        if (::read(master_, buffer, sizeof buffer) > 0) {
          last = Clock::now();
          heard = true;
        }
      }
      int status = 0;
      pid_t r;
      while ((r = ::waitpid(-1, &status, WNOHANG | __WALL)) > 0) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
          if (r == pid_) return false;
          continue;  // a spawned child
        }
        int signal_number = WSTOPSIG(status);
        const int event = status >> 16;
        if (event == PTRACE_EVENT_EXEC && r != pid_) {
          ::ptrace(PTRACE_DETACH, r, nullptr, nullptr);  // another program now
          continue;
        }
        if (event != 0 || (r != pid_ && signal_number == SIGSTOP)) {
          signal_number = 0;  // a child spawned, or its first stop
        } else if (signal_number == SIGTRAP) {
          TakeBreakpoint(r);
          last = Clock::now();
          signal_number = 0;
        }
        last_stop = Clock::now();
        ::ptrace(PTRACE_CONT, r, nullptr, reinterpret_cast<void*>(signal_number));
      }
      if (r < 0) return false;
      if (heard && Clock::now() - last > (first ? kFrameQuiet : kKeyQuiet)) return true;
    }
    return false;
  }
#endif

  std::vector<unsigned long> starts_;
  std::unordered_map<unsigned long, unsigned char> original_;
  std::vector<unsigned long> called_;
  int master_ = -1;
  pid_t pid_ = -1;
};

}  // namespace

// The files of the whole that the traced checks read besides: a menu file and its drop-in
// files, by their paths in the trace's folder. Besides the findings of one file: items past
// the 60th, a 13th menu, an empty file, a last title without its command line, a mark and
// UTF-8 in a DOS file, and many files.
std::vector<std::pair<std::string, std::string>> WholeFiles() {
  std::string menus = "-C1\n" + Repeat("T\nt\n", 61);
  for (int menu = 2; menu <= 12; ++menu) menus += "-C" + std::to_string(menu) + "\nT\nt\n";
  std::vector<std::pair<std::string, std::string>> files = {
      {"whole/dorvalis.dat", "-Main\nOne\ntrue\n"},
      {"whole/dorvalis.d/a.dat", "Early\ntrue\n-Main\nTwo\ntrue\n-Tools\nThree\ntrue\n"},
      {"whole/dorvalis.d/b.dat", FileWithFindings()},
      {"whole/dorvalis.d/c.dat", menus},
      {"whole/dorvalis.d/d.dat", ""},
      {"whole/dorvalis.d/e.dat",
       "\xEF\xBB\xBF-Main\r\nCaf\xC3\xA9 \xE2\x98\x85\r\necho\nx\r\nLast\r\n"}};
  // Enough files that the sort of their names is not only an insertion sort.
  for (int file = 10; file < 30; ++file)
    files.push_back({"whole/dorvalis.d/f" + std::to_string(file) + ".dat", "-Main\nF\ntrue\n"});
  return files;
}

// The folder of the trace's menu file, made and removed again.
class MenuFolder {
 public:
  MenuFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/link-order-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    path_ = pattern;
    std::ofstream(path_ + "/DORVALIS.DAT") << MenuFile();
    std::ofstream(path_ + "/findings.dat") << FileWithFindings();
    // A whole of a menu file and drop-in files, one of which adds to a menu of the first.
    ::mkdir((path_ + "/whole").c_str(), 0755);
    ::mkdir((path_ + "/whole/dorvalis.d").c_str(), 0755);
    for (const auto& [name, text] : WholeFiles()) std::ofstream(path_ + "/" + name) << text;
  }
  ~MenuFolder() {
    if (path_.empty()) return;
    std::remove((path_ + "/DORVALIS.DAT").c_str());
    std::remove((path_ + "/findings.dat").c_str());
    for (const auto& [name, text] : WholeFiles()) std::remove((path_ + "/" + name).c_str());
    ::rmdir((path_ + "/whole/dorvalis.d").c_str());
    ::rmdir((path_ + "/whole").c_str());
    ::rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

namespace {

// The functions that a start-up and a few keys run, and those that the checks run, each in
// the order of their first call; empty when the trace cannot run.
struct TracedRuns {
  std::vector<unsigned long> menu, checks;
};

TracedRuns TracedCalls(const char* path) {
  char* program = ::realpath(path, nullptr);  // the trace runs in the menu's folder
  TracedRuns runs;
  MenuFolder folder;
  if (program && !folder.Path().empty()) {
    runs.menu = Trace(FunctionStarts(program)).Run(program, folder.Path(), {}, true);
    // The menu's own file, one with findings, a whole with drop-in files, a candidate in
    // the place of a drop-in file, the restricted mode's rules, the menus for an account.
    const std::vector<std::vector<std::string>> checks = {
        {"--check"},
        {"--check", "findings.dat"},
        {"--check", "whole"},
        {"--check", "--as", "whole/dorvalis.d/b.dat", "findings.dat"},
        {"-r", "--check", "whole"},
        {"--check", "--for", "root", "whole"}};
    for (const std::vector<std::string>& check : checks) {
      if (runs.menu.empty()) break;
      for (unsigned long address :
           Trace(FunctionStarts(program)).Run(program, folder.Path(), check, false))
        if (std::find(runs.checks.begin(), runs.checks.end(), address) == runs.checks.end())
          runs.checks.push_back(address);
    }
  }
  std::free(program);
  return runs;
}

// The rule of the linker script that places a section: "*libc.a:malloc.o(.text)". A C++
// function's own section names the function (".text._Z..."); an inline function or a
// template's instance is kept from whichever object the link meets first, which a change
// elsewhere moves, so its rule names no file: "*(.text._ZdlPv)".
std::string RuleOf(const InputSection& s) {
  if (s.name.rfind(".text._Z", 0) == 0) return "*(" + s.name + ")";
  return FilePattern(s.file) + "(" + s.name + ")";
}

// The rules of the sections that hold the functions called, each once, in the calls' order.
std::vector<std::string> RulesOfCalls(const std::vector<unsigned long>& called,
                                      const std::vector<InputSection>& sections) {
  std::vector<std::string> rules;
  std::set<std::string> placed;
  for (unsigned long address : called) {
    auto it =
        std::upper_bound(sections.begin(), sections.end(), address,
                         [](unsigned long a, const InputSection& s) { return a < s.address; });
    if (it == sections.begin()) continue;
    const InputSection& s = *--it;
    if (address >= s.address + s.size) continue;
    if (s.name == ".fini") continue;  // placed whole, its two halves together, by WriteOrder
    if (std::string rule = RuleOf(s); placed.insert(rule).second) rules.push_back(rule);
  }
  return rules;
}

// The rules of an order file, one a line between the output section's braces. False when
// the file cannot be read.
bool ReadRules(const std::string& path, std::vector<std::string>& rules) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line[start] == '*' && line.back() == ')')
      rules.push_back(line.substr(start));
  }
  return true;
}

// The rules of the sections that the traced runs call: first those that both the menu and
// the checks call, then those of the menu alone, then those of the checks alone, so that a
// check touches neither the terminal's code nor the screen's. A section is the unit: the
// local copies of one function (".isra.0") in several objects share one rule.
std::vector<std::string> OrderedRules(const TracedRuns& runs,
                                      const std::vector<InputSection>& sections) {
  const std::vector<std::string> menu = RulesOfCalls(runs.menu, sections);
  const std::vector<std::string> checks = RulesOfCalls(runs.checks, sections);
  const std::set<std::string> in_menu(menu.begin(), menu.end());
  const std::set<std::string> in_checks(checks.begin(), checks.end());
  std::vector<std::string> rules;
  for (const std::string& rule : menu)
    if (in_checks.count(rule)) rules.push_back(rule);
  for (const std::string& rule : menu)
    if (!in_checks.count(rule)) rules.push_back(rule);
  for (const std::string& rule : checks)
    if (!in_menu.count(rule)) rules.push_back(rule);
  return rules;
}

int WriteOrder(const char* program, const char* map, const char* path) {
  const TracedRuns runs = TracedCalls(program);
  std::vector<std::string> rules = OrderedRules(runs, TextSections(map));
  std::set<unsigned long> called(runs.menu.begin(), runs.menu.end());
  called.insert(runs.checks.begin(), runs.checks.end());
  if (rules.empty()) {
    std::fprintf(stderr, "link_order: no trace of %s; %s is left as it was\n", program, path);
    return 1;
  }
  std::ofstream out(path);
  out << "/* The code of a start-up and a few keys and of the checks, in the order it first runs\n"
         "   (what both run, then the menu alone, then the checks alone; "
      << called.size() << " functions\n   in " << rules.size()
      << " sections), as traced by tools/link_order; `make link-order` writes it again. */\n";
  // A script that adds to the default one (INSERT): an empty section is dropped.
  out << "SECTIONS\n{\n  " << kFirstSection << " :\n  {\n";
  // _fini, which every exit runs, in the first pages, which every start touches: after all
  // the code it would take the pages around it at the end of the program's.
  out << "    KEEP (*(SORT_NONE(.fini)))\n";
  for (const std::string& rule : rules) out << "    " << rule << "\n";
  out << "  }\n}\nINSERT BEFORE .text;\n";
  return out ? 0 : 1;
}

int CheckNames(const char* map, const char* path) {
  std::vector<std::string> rules;
  if (!ReadRules(path, rules)) {
    std::fprintf(stderr, "link_order: cannot read %s\n", path);
    return 1;
  }
  std::vector<InputSection> sections = TextSections(map);
  if (sections.empty()) {
    std::fprintf(stderr, "link_order: no code in the link map %s (is the program built?)\n", map);
    return 1;
  }
  std::set<std::string> held;
  for (const InputSection& s : sections) held.insert(RuleOf(s));
  int stale = 0;
  for (const std::string& rule : rules)
    if (!held.count(rule)) {
      std::printf("not in the program: %s\n", rule.c_str());
      ++stale;
    }
  if (stale == 0) {
    std::printf("link_order: the %zu sections of %s are all in the program\n", rules.size(), path);
    return 0;
  }
  std::printf(
      "link_order: %d of the %zu sections of %s are not in the program; make link-order "
      "writes the order again\n",
      stale, rules.size(), path);
  return 1;
}

// The C library's variant of a function for one processor ("strlen-avx2.o", "strlen-evex.o"):
// the function's name ("strlen"), empty for any other section. The C library picks one at
// start-up, so a trace on another processor runs another variant of the same function.
std::string ProcessorVariantOf(const std::string& rule) {
  const std::string libc = "*libc.a:";
  if (rule.rfind(libc, 0) != 0) return "";
  std::size_t dash = rule.find('-', libc.size());
  std::size_t member_end = rule.find(".o(", libc.size());
  if (dash == std::string::npos || member_end == std::string::npos || dash > member_end) return "";
  return rule.substr(libc.size(), dash - libc.size());
}

int CheckTrace(const char* program, const char* map, const char* path) {
  std::vector<std::string> ordered;
  if (!ReadRules(path, ordered)) {
    std::fprintf(stderr, "link_order: cannot read %s\n", path);
    return 1;
  }
  std::vector<std::string> traced = OrderedRules(TracedCalls(program), TextSections(map));
  if (traced.empty()) {
    std::printf("link_order: no trace of %s here (no ptrace, or not x86-64); nothing to check\n",
                program);
    return 77;
  }
  std::set<std::string> held(ordered.begin(), ordered.end());
  std::set<std::string> variants;
  for (const std::string& rule : ordered)
    if (std::string function = ProcessorVariantOf(rule); !function.empty())
      variants.insert(function);
  int missing = 0;
  for (const std::string& rule : traced) {
    if (held.count(rule) || variants.count(ProcessorVariantOf(rule))) continue;
    std::printf("run but not in the order: %s\n", rule.c_str());
    ++missing;
  }
  if (missing == 0) {
    std::printf("link_order: the %zu sections that the trace ran are all in %s\n", traced.size(),
                path);
    return 0;
  }
  std::printf(
      "link_order: %d of the %zu sections that the trace ran are not in %s; make "
      "link-order writes the order again\n",
      missing, traced.size(), path);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "--check") return CheckNames(argv[2], argv[3]);
  if (argc == 5 && mode == "--check-trace") return CheckTrace(argv[2], argv[3], argv[4]);
  if (argc == 4 && mode.rfind("--", 0) != 0) return WriteOrder(argv[1], argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: link_order PROGRAM MAP ORDER\n"
               "       link_order --check MAP ORDER\n"
               "       link_order --check-trace PROGRAM MAP ORDER\n");
  return 2;
}

// The soak: 100,000 random keys typed into the program in a real terminal (tmux at 80 x 25),
// with items that are harmless to run, as a user types them: movement, searches, items
// run with their prompts and pauses, ESC and the answers to the question (never yes),
// escape sequences split around the escape delay, resizes, and Ctrl+C and Ctrl+\ around
// item runs. Afterwards the program must still be there, its screen consistent, and its
// resident memory no larger than after the first thousand keys. A share of shorter runs ends
// by closing the terminal at a random moment instead: then no process of the program or of
// its items may be left.
// Not part of the tests (it takes minutes): `make soak`. SOAK_KEYS sets the number of keys,
// SOAK_HANGUPS the number of runs that end by closing the terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "../e2e/tmux_session.h"

namespace dorvalis::e2e {
namespace {

const std::string kBinary = DORVALIS_BINARY;

struct Menu {
  std::string title;
  std::vector<std::string> items;
};

// Three menus: a short one, a full one of four pages, one of two pages.
std::vector<Menu> SoakMenus() {
  std::vector<Menu> menus{{"Tools", {}}, {"Games", {}}, {"Office", {}}};
  const int counts[] = {5, 60, 20};
  const char* words[] = {"Alpha", "Bravo", "Delta", "Echo", "Kilo", "Lima", "Oscar", "Tango"};
  for (std::size_t m = 0; m < menus.size(); ++m)
    for (int i = 1; i <= counts[m]; ++i)
      menus[m].items.push_back(std::string(words[(i + m) % 8]) + " " + std::to_string(i));
  return menus;
}

long ResidentKb(pid_t pid, const char* field) {
  std::optional<std::string> status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  if (!status) return -1;
  std::size_t at = status->find(std::string(field) + ":");
  return at == std::string::npos ? -1 : std::stol(status->substr(at + std::strlen(field) + 1));
}

// Waits until the program has read every key typed so far.
bool Drained(int tty) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int quiet = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    int waiting = 0;
    if (::ioctl(tty, FIONREAD, &waiting) != 0) return false;
    quiet = waiting == 0 ? quiet + 1 : 0;
    if (quiet == 3) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST(Soak, RandomKeysLeaveTheProgramConsistentInBoundedMemory) {
  const long total = std::getenv("SOAK_KEYS") ? std::atol(std::getenv("SOAK_KEYS")) : 100000;
  TempDir folder;
  const std::vector<Menu> menus = SoakMenus();
  std::vector<std::string> lines;
  for (const Menu& menu : menus) {
    lines.push_back("-" + menu.title);
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      lines.push_back(menu.items[i]);
      lines.push_back(i % 7 == 3   ? "echo paused <"
                      : i % 5 == 2 ? "true >Reply:"
                      : i % 2      ? "true"
                                   : "{COMMENT}");
    }
  }
  WriteMenuFile(folder / "DORVALIS.DAT", lines);
  TmuxSession tmux("sh -c " + ShellQuoted("echo $$ > pid; exec " + ShellQuoted(kBinary)),
                   folder.Path());
  ASSERT_TRUE(tmux.WaitFor("the menu", [](const PaneImage& pane) {
    return pane.Row(23).find("<ESC>=QUIT") != std::string::npos;
  }));
  const pid_t pid = std::stoi(ReadFile(folder / "pid").value_or("0"));
  ASSERT_GT(pid, 0);
  const int tty = ::open(tmux.Query("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(tty, 0);

  // Movement most of the time; searches with short texts, search-next, Enter on items
  // (which may ask for a reply or pause), and keys that mean nothing. Never P (a real print
  // job) or Y. Some actions need time of their own and go out on their own.
  std::mt19937 random(20240601);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> movement{"Up", "Down", "Left", "Right", "Home", "End"};
  const std::vector<std::string> idle{"x", "7", "Tab", "BSpace", "F1", "PageDown", "IC"};
  const std::vector<std::string> answers{"n", "N", "Escape", "Enter", "x"};
  const std::vector<std::string> arrows{"A", "B", "C", "D"};
  long sent = 0, rss_at_1k = -1, escapes = 0, splits = 0, resizes = 0, signal_keys = 0;
  std::vector<std::string> batch;
  auto send_batch = [&] {
    if (batch.empty()) return;
    tmux.Keys(batch);
    sent += static_cast<long>(batch.size());
    batch.clear();
  };
  const auto started = std::chrono::steady_clock::now();
  while (sent + static_cast<long>(batch.size()) < total) {
    int roll = pick(1000);
    if (roll < 580) {
      batch.push_back(movement[static_cast<std::size_t>(pick(6))]);
    } else if (roll < 680) {
      batch.push_back(pick(2) ? "S" : "s");
      for (int n = 1 + pick(3); n > 0; --n) batch.push_back(std::string(1, "abdeiklo"[pick(8)]));
      batch.push_back("Enter");
    } else if (roll < 760) {
      batch.push_back(pick(2) ? "N" : "n");
    } else if (roll < 860) {
      batch.push_back("Enter");
    } else if (roll < 940) {
      batch.push_back(idle[static_cast<std::size_t>(pick(7))]);
    } else if (roll < 970) {
      // Ctrl+C and Ctrl+\ just before and after an item starts.
      const char* signal_key = pick(2) ? "C-c" : "C-\\";
      batch.push_back(signal_key);
      if (pick(2)) batch.push_back("Enter");
      batch.push_back(signal_key);
      signal_keys += 2;
    } else if (roll < 988) {
      // ESC alone (it ends a pause, erases a reply or asks the question), then an answer.
      send_batch();
      std::this_thread::sleep_for(40ms);
      tmux.Keys({"Escape"});
      std::this_thread::sleep_for(40ms);
      tmux.Keys({answers[static_cast<std::size_t>(pick(5))]});
      sent += 2;
      ++escapes;
    } else if (roll < 997) {
      // An arrow key's bytes split a little before or after the escape delay (25 ms).
      send_batch();
      tmux.Bytes("\x1b[");
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + pick(40)));
      tmux.Bytes(arrows[static_cast<std::size_t>(pick(4))]);
      sent += 1;
      ++splits;
    } else {
      send_batch();
      tmux.Resize(60 + pick(20), 20 + pick(5));
      std::this_thread::sleep_for(20ms);
      tmux.Resize(80, 25);
      ++resizes;
    }
    if (batch.size() >= 200) send_batch();
    if (batch.empty()) {
      ASSERT_TRUE(Drained(tty)) << "keys not read after " << sent;
      ASSERT_EQ(::kill(pid, 0), 0) << "the program has gone after " << sent << " keys";
      if (rss_at_1k < 0 && sent >= 1000) rss_at_1k = ResidentKb(pid, "VmRSS");
    }
  }
  send_batch();
  ASSERT_TRUE(Drained(tty));
  ASSERT_EQ(::kill(pid, 0), 0) << "the program has gone at the end";
  std::printf(
      "[ figures  ] %ld ESC with an answer, %ld split sequences, %ld resizes, %ld signal "
      "keys\n",
      escapes, splits, resizes, signal_keys);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const long rss_at_end = ResidentKb(pid, "VmRSS");
  std::printf(
      "[ figures  ] %ld keys in %.1f s (%.0f keys/s); VmRSS %ld kB after 1000 keys, "
      "%ld kB at the end; VmHWM %ld kB\n",
      sent, seconds, static_cast<double>(sent) / seconds, rss_at_1k, rss_at_end,
      ResidentKb(pid, "VmHWM"));
  EXPECT_LE(rss_at_end, rss_at_1k + 256) << "resident memory grew";

  // Whatever the last key left open (a pause, a prompt, the question, a notice) is ended.
  for (int step = 0; step < 10; ++step) {
    std::this_thread::sleep_for(100ms);
    const PaneImage pane = tmux.Capture();
    if (pane.Row(23).find("<ESC>=QUIT") != std::string::npos &&
        pane.Row(1).find("DORVALIS") != std::string::npos)
      break;
    bool paused = false;
    for (int row = 1; row <= 25; ++row)
      paused = paused || pane.Row(row).find("Press <ESC> to return") != std::string::npos;
    if (paused)
      tmux.Keys({"Escape"});
    else if (pane.Row(23).find("Reply:") != std::string::npos ||
             pane.Row(23).find("Search Parameter") != std::string::npos)
      tmux.Keys({"Enter"});
    else
      tmux.Keys({"x"});  // the question's no, or a notice's key
    ASSERT_TRUE(Drained(tty));
  }
  tmux.Keys({"Home"});
  ASSERT_TRUE(tmux.WaitFor(
      "the first item of a menu selected, its page listed", [&](const PaneImage& pane) {
        if (pane.Row(1).find("DORVALIS") == std::string::npos) return false;
        if (pane.Row(23).find("<ESC>=QUIT") == std::string::npos) return false;
        for (const Menu& menu : menus) {
          if (pane.Row(6) != menu.title + ":") continue;
          if (!pane.Coloured(7, 1, 78, colour::kBlue, colour::kYellow)) return false;
          for (std::size_t i = 0; i < 15; ++i) {
            std::string row = pane.Row(7 + static_cast<int>(i));
            if (i < menu.items.size() ? row.find(menu.items[i]) == std::string::npos : row != "")
              return false;
          }
          return true;
        }
        return false;
      }));
  ::close(tty);
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRow(23, std::string(19, ' ') + "Are you finish with your meal? (Y/N)"));
  tmux.Keys({"y"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// Whether the process has ended: gone, or a zombie that nobody has reaped yet.
bool Ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::optional<std::string> stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  return !stat || stat->substr(stat->rfind(')') + 2, 1) == "Z";
}

// Runs of a few hundred random keys, each ended by closing the terminal under the program
// (the tmux server killed) wherever the keys left it: at the menu, a prompt, the question,
// a pause, or while an item runs. Within 2 s the program and every item it started must
// be gone.
TEST(Soak, ClosingTheTerminalAtRandomMomentsLeavesNoProcess) {
  const long runs = std::getenv("SOAK_HANGUPS") ? std::atol(std::getenv("SOAK_HANGUPS")) : 40;
  std::mt19937 random(20261225);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> keys{"Up",     "Down",  "Left", "Right", "Home", "End",
                                      "Enter",  "Enter", "s",    "a",     "n",    "x",
                                      "Escape", "N",     "7",    "BSpace"};
  long hung_up_during_an_item = 0;
  for (long run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempDir folder;
    // Scripts: a command line cannot hold ">".
    WriteFile(folder / "long.sh", "#!/bin/sh\necho $$ >> items\nsleep 30\n", true);
    WriteFile(folder / "trap.sh",
              "#!/bin/sh\necho $$ >> items\ntrap 'echo hup >> hup' HUP\n"
              "while :; do sleep 0.05; done\n",
              true);
    WriteMenuFile(
        folder / "DORVALIS.DAT",
        {"-Hangup", "Quick", "true", "Ask", "true >Reply:", "Pause", "echo paused <", "Long",
         "./long.sh", "Trap", "./trap.sh", "Long too", "./long.sh", "Note", "{COMMENT}"});
    TmuxSession tmux("sh -c " + ShellQuoted("echo $$ > pid; exec " + ShellQuoted(kBinary) +
                                            (run % 2 && ::geteuid() == 0 ? " -r" : "")),
                     folder.Path());
    ASSERT_TRUE(tmux.WaitFor("the menu", [](const PaneImage& pane) {
      return pane.Row(23).find("<ESC>=QUIT") != std::string::npos;
    }));
    const pid_t pid = std::stoi(ReadFile(folder / "pid").value_or("0"));
    ASSERT_GT(pid, 0);
    std::vector<std::string> batch;
    for (int n = 20 + pick(400); n > 0; --n) {
      const std::string& key = keys[static_cast<std::size_t>(pick(16))];
      if (key == "Escape") {  // never followed by a Y: tmux would send it as Alt+Y
        if (!batch.empty()) tmux.Keys(batch);
        batch.clear();
        tmux.Keys({"Escape"});
        std::this_thread::sleep_for(40ms);
        continue;
      }
      batch.push_back(key);
    }
    if (!batch.empty()) tmux.Keys(batch);
    std::this_thread::sleep_for(std::chrono::milliseconds(pick(300)));
    hung_up_during_an_item += std::filesystem::exists(folder / "items");
    tmux.KillServer();
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!Ended(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(Ended(pid)) << "the program outlived its terminal";
    // The items' shells: ended by the hangup, or, for the one that traps it, sent it.
    std::istringstream items(ReadFile(folder / "items").value_or(""));
    for (pid_t item = 0; items >> item;) {
      while (!Ended(item) && !std::filesystem::exists(folder / "hup") &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(Ended(item) || std::filesystem::exists(folder / "hup"))
          << "an item outlived the terminal without its SIGHUP";
      if (!Ended(item)) ::kill(-::getpgid(item), SIGKILL);
    }
  }
  std::printf(
      "[ figures  ] %ld runs ended by closing the terminal, %ld of them while an item ran\n", runs,
      hung_up_during_an_item);
}

}  // namespace
}  // namespace dorvalis::e2e

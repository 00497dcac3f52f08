// The screen-reader mode as a blind user hears it: fenrir reading the program in its own
// terminal, each key's words compared with what the key selected.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fenrir_session.h"
#include "pane_checks.h"
#include "process_waits.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

struct MenuOfTest {
  std::string name;
  std::vector<std::string> items;
};
const std::vector<MenuOfTest> kMenus = {
    {"Files",
     {"List this folder", "Disk usage of this folder", "Show a file", "Free space on the disks"}},
    {"Editors", {"Edit a file", "Edit the notes"}},
};

void WriteMenus(const std::string& path) {
  std::vector<std::string> lines;
  for (const MenuOfTest& menu : kMenus) {
    lines.push_back("-" + menu.name);
    for (const std::string& item : menu.items) {
      lines.push_back(item);
      lines.push_back("{COMMENT}");
    }
  }
  WriteMenuFile(path, lines);
}

// A key and what it selects: the item, and the menu's name when the menu changes.
struct Step {
  std::string key;
  int menu;  // index into kMenus
  int item;  // index into its items
  bool menu_changes = false;
};

// What was wrong in the words heard after the step, empty when nothing.
std::string FaultsOf(const Step& step, const std::string& heard) {
  const MenuOfTest& menu = kMenus[static_cast<std::size_t>(step.menu)];
  const std::string& selected = menu.items[static_cast<std::size_t>(step.item)];
  std::ostringstream faults;
  const auto at = heard.find(selected);
  if (at == std::string::npos) faults << " the selected item unsaid;";
  for (const MenuOfTest& other : kMenus)
    for (const std::string& item : other.items)
      if (item != selected && heard.find(item) != std::string::npos)
        faults << " \"" << item << "\" said too;";
  if (heard.find("free") != std::string::npos) faults << " the status line said;";
  if (step.menu_changes) {
    const auto name = heard.find(menu.name);
    if (name == std::string::npos || (at != std::string::npos && name > at))
      faults << " the menu's name not said before the item;";
  }
  return faults.str();
}

class ScreenReaderSpeech : public ::testing::TestWithParam<int> {};

TEST_P(ScreenReaderSpeech, EachKeySaysWhatItSelectedAndIdleSaysNothing) {
  if (auto missing = FenrirMissing()) GTEST_SKIP() << *missing;
  const int rows = GetParam();
  TempDir folder;
  WriteMenus(folder / "DORVALIS.DAT");
  FenrirSession fenrir(kBinary + " --screen-reader " + folder.Path(), folder.Path(), rows);
  ASSERT_TRUE(fenrir.Start([](const std::string& heard) {
    return heard.find(kMenus[0].items.back()) != std::string::npos;
  }));
  ASSERT_TRUE(fenrir.WaitForProgramKeyWait());

  // Nothing while the menu waits, however long.
  const std::size_t idle = fenrir.Mark();
  EXPECT_FALSE(fenrir.WaitForSpeech(idle, std::chrono::seconds(10)))
      << "said unasked while the menu waited";

  const std::vector<Step> steps = {
      {"Down", 0, 1}, {"Down", 0, 2},        {"Up", 0, 1},   {"End", 0, 3},
      {"Home", 0, 0}, {"Right", 1, 0, true}, {"Down", 1, 1}, {"Left", 0, 0, true},
  };
  std::ostringstream table, faults;
  table << "| key | heard |\n|---|---|\n";
  for (const Step& step : steps) {
    const std::size_t mark = fenrir.Mark();
    fenrir.Terminal().Keys({step.key});
    const std::string& selected =
        kMenus[static_cast<std::size_t>(step.menu)].items[static_cast<std::size_t>(step.item)];
    // What the key caused, once the selected item (or, failing that, anything) is heard.
    if (!fenrir.WaitForHeard(mark, "the selected item", [&](const std::string& heard) {
          return heard.find(selected) != std::string::npos;
        })) {
      EXPECT_TRUE(fenrir.WaitForSpeech(mark)) << "nothing said after " << step.key;
    }
    ASSERT_TRUE(fenrir.WaitForProgramKeyWait());
    const std::string heard = fenrir.HeardSince(mark);
    table << "| " << step.key << " | " << heard << " |\n";
    if (const std::string fault = FaultsOf(step, heard); !fault.empty())
      faults << step.key << " to \"" << selected << "\":" << fault << "\n";
  }

  EXPECT_EQ(faults.str(), "") << table.str();
}

// fenrir's key map takes ESC for "stop speech"; its bypass hands the next key on.
TEST(ScreenReaderSpeech, EscapeReachesTheMenuAfterFenrirsBypass) {
  if (auto missing = FenrirMissing()) GTEST_SKIP() << *missing;
  TempDir folder;
  WriteMenus(folder / "DORVALIS.DAT");
  FenrirSession fenrir(kBinary + " --screen-reader " + folder.Path(), folder.Path(), 25);
  ASSERT_TRUE(fenrir.Start([](const std::string& heard) {
    return heard.find(kMenus[0].items.back()) != std::string::npos;
  }));
  TmuxSession& terminal = fenrir.Terminal();
  ASSERT_TRUE(fenrir.WaitForProgramKeyWait());

  terminal.Keys({"Escape"});
  ASSERT_TRUE(terminal.WaitForInputRead());
  ASSERT_TRUE(fenrir.WaitForProgramKeyWait());
  EXPECT_NE(terminal.Capture().Row(23), kQuitQuestion) << "ESC reached the menu unbypassed";

  const std::size_t mark = fenrir.Mark();
  terminal.Keys({"M-:"});
  ASSERT_TRUE(fenrir.WaitForHeard(mark, "fenrir's bypass", [](const std::string& heard) {
    return heard.find("bypass") != std::string::npos;
  }));
  terminal.Keys({"Escape"});
  EXPECT_TRUE(terminal.WaitForRow(23, kQuitQuestion));
  EXPECT_TRUE(fenrir.WaitForHeard(mark, "the quit question", [](const std::string& heard) {
    return heard.find("Are you finish with your meal?") != std::string::npos;
  }));
}

// Without the key map's line that takes ESC, fenrir hands every ESC on.
TEST(ScreenReaderSpeech, EscapeReachesTheMenuWithoutTheKeyMapsStopSpeechLine) {
  if (auto missing = FenrirMissing()) GTEST_SKIP() << *missing;
  const std::string installed = "/etc/fenrirscreenreader/keyboard/pty.conf";
  const std::optional<std::string> map = ReadFile(installed);
  if (!map) GTEST_SKIP() << "no " << installed;
  std::istringstream lines(*map);
  std::string kept, line;
  bool found = false;
  while (std::getline(lines, line)) {
    if (line == "^[=shut_up") {
      found = true;
      continue;
    }
    kept += line + "\n";
  }
  ASSERT_TRUE(found) << installed << " binds ESC no more as \"^[=shut_up\"";
  TempDir folder;
  WriteMenus(folder / "DORVALIS.DAT");
  WriteFile(folder / "pty.conf", kept);
  FenrirSession fenrir(kBinary + " --screen-reader " + folder.Path(), folder.Path(), 25,
                       folder / "pty.conf");
  ASSERT_TRUE(fenrir.Start([](const std::string& heard) {
    return heard.find(kMenus[0].items.back()) != std::string::npos;
  }));
  ASSERT_TRUE(fenrir.WaitForProgramKeyWait());
  fenrir.Terminal().Keys({"Escape"});
  EXPECT_TRUE(fenrir.Terminal().WaitForRow(23, kQuitQuestion));
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenReaderSpeech, ::testing::Values(25, 24),
                         [](const ::testing::TestParamInfo<int>& size) {
                           return "Rows" + std::to_string(size.param);
                         });

}  // namespace
}  // namespace dorvalis::e2e

// The restricted mode's menu files, tried by an account that is not root: a file is read
// only when root owns it and no one else may write it or its folder, at start-up and at
// every reload; a reload that is refused keeps the menus and says why.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "pane_checks.h"
#include "support/test_account.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;
using dorvalis::testing::TestAccount;

class RestrictedMenuFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!account_.Usable()) GTEST_SKIP() << account_.WhyNot();
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);  // the account may look in
  }

  // A folder of the kiosk folder with a menu file, their owners and modes as given.
  std::string MenuFolder(const std::string& name, bool account_owns_folder, mode_t folder_mode,
                         bool account_owns_file, mode_t file_mode,
                         const std::vector<std::string>& menu) {
    const std::string folder = folder_ / name;
    fs::create_directory(folder);
    WriteMenuFile(folder + "/dorvalis.dat", menu);
    Own(folder, account_owns_folder, folder_mode);
    Own(folder + "/dorvalis.dat", account_owns_file, file_mode);
    return folder;
  }

  // The program in a pane, restricted, as the account, in the folder; what it says on
  // standard error goes to the file "errors".
  std::unique_ptr<TmuxSession> StartAsAccount(const std::string& folder) {
    return StartAsAccountWith(ShellQuoted(folder));
  }
  // The same with the arguments (after -r) and the environment given.
  std::unique_ptr<TmuxSession> StartAsAccountWith(
      const std::string& arguments, std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string command = "setpriv --reuid=" + std::to_string(account_.Uid()) +
                                " --regid=" + std::to_string(account_.Gid()) +
                                " --clear-groups -- " + ShellQuoted(kBinary) + " -r " + arguments +
                                " 2>" + ShellQuoted(folder_ / "errors");
    return std::make_unique<TmuxSession>(command, folder_.Path(), std::move(env));
  }

  // The kiosk's menu (its first item a directory step, its second the reload) as the
  // account: the step run, then the reload; the pane once it shows what `after` awaits.
  std::unique_ptr<TmuxSession> StepThenReload(const std::string& kiosk, const std::string& what,
                                              const std::function<bool(const PaneImage&)>& after) {
    auto pane = StartAsAccount(kiosk);
    EXPECT_TRUE(pane->WaitFor("the menu", MenuShown));
    pane->Keys({"Enter"});
    EXPECT_TRUE(pane->WaitFor("the menu back", MenuShown));
    pane->Keys({"Down", "Enter"});
    EXPECT_TRUE(pane->WaitFor(what, after));
    return pane;
  }
  // The reload refused: the prompt line's notice holds the text.
  static std::function<bool(const PaneImage&)> RefusalHolding(const std::string& text) {
    return [text](const PaneImage& image) { return image.Row(23).find(text) != std::string::npos; };
  }

  static void Quit(TmuxSession& pane) {
    QuitWithYes(pane);
    EXPECT_EQ(pane.WaitForExit(), 0);
  }

  std::string Errors() const { return ReadFile(folder_ / "errors").value_or(""); }

  TestAccount account_;
  TempDir folder_;

 private:
  void Own(const std::string& path, bool by_account, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), by_account ? account_.Uid() : 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
};

const std::vector<std::string> kMenu = {"-Kiosk", "First", "{COMMENT}"};

TEST_F(RestrictedMenuFile, OnlyRootsFileInRootsFolderIsRead) {
  const std::string uid = std::to_string(account_.Uid());
  struct Case {
    const char* name;
    bool account_owns_folder;
    mode_t folder_mode;
    bool account_owns_file;
    mode_t file_mode;
    std::string cause;  // after the folder's path; empty: the menu is shown
  } cases[] = {
      {"root's 644 in root's folder", false, 0755, false, 0644, ""},
      {"the account's own file", false, 0755, true, 0644,
       "/dorvalis.dat is owned by uid " + uid + ", not by root"},
      {"group-writable", false, 0755, false, 0664,
       "/dorvalis.dat may be written by others than root"},
      {"world-writable", false, 0755, false, 0646,
       "/dorvalis.dat may be written by others than root"},
      {"in a sticky folder for anyone", false, 01777, false, 0644,
       " is a sticky folder that anyone may write"},
      {"in the account's folder", true, 0755, false, 0644,
       " is owned by uid " + uid + ", not by root"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = MenuFolder("menus" + std::to_string(++n), c.account_owns_folder,
                                          c.folder_mode, c.account_owns_file, c.file_mode, kMenu);
    auto pane = StartAsAccount(folder);
    if (c.cause.empty()) {
      ASSERT_TRUE(pane->WaitFor("the menu", MenuShown));
      Quit(*pane);
      EXPECT_EQ(Errors(), "");
      continue;
    }
    EXPECT_EQ(pane->WaitForExit(), 1);
    EXPECT_EQ(pane->Capture().Row(22), "Program terminated.");
    const std::string named = c.cause.starts_with("/") ? folder : "the folder " + folder;
    EXPECT_EQ(Errors(), "dorvalis: " + named + c.cause + "; not read in restricted mode\n");
  }
}

// A directory step into a folder the account may write, where it has written a menu file of
// its own, then the reload item: the account's menu is not read, the kiosk's stays, and the
// session goes on.
TEST_F(RestrictedMenuFile, AReloadInAFolderTheAccountMayWriteIsRefused) {
  const std::string writable =
      MenuFolder("mine", true, 0755, true, 0644, {"-Owned", "Shell", "touch owned"});
  std::string step = writable;
  for (char& c : step)
    if (c == '/') c = '\\';
  const std::string kiosk = MenuFolder("kiosk", false, 0755, false, 0644,
                                       {"-Kiosk", "Go", step + "\\ true", "Reload", "{REREAD}"});
  auto pane = StepThenReload(kiosk, "the refusal", RefusalHolding("Not reloaded:"));
  if (HasFailure()) return;
  EXPECT_TRUE(pane->Last().Row(23).ends_with("not by root. Press a key.")) << pane->Last().Dump();
  EXPECT_EQ(pane->Last().Row(7), " 1  Go");  // the kiosk's menu is still shown
  pane->Keys({"x"});
  ASSERT_TRUE(pane->WaitForRow(23, kHelpLine));
  EXPECT_NE(pane->Last().Row(2).find("Kiosk"), std::string::npos) << pane->Last().Dump();
  pane->Keys({"Up", "Enter"});  // the kiosk's item still runs, from the account's folder
  ASSERT_TRUE(pane->WaitFor("the menu back", MenuShown));
  Quit(*pane);
  EXPECT_FALSE(fs::exists(writable + "/owned"));
}

// A directory step of the command line: the path with backslashes, then the program.
std::string StepInto(const std::string& folder, const std::string& program = "true") {
  std::string step = folder;
  for (char& c : step)
    if (c == '/') c = '\\';
  return step + "\\ " + program;
}

// The last `count` words of a text.
std::string LastWords(const std::string& text, int count) {
  std::size_t at = text.size();
  for (int i = 0; i < count && at != std::string::npos && at > 0; ++i) at = text.rfind(' ', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

// The account's ways to a menu of its choice along the path of a menu file, each refused at
// start-up, by the check and at a reload, with a cause that names the folder that fails and
// why; the menus stay the kiosk's.
TEST_F(RestrictedMenuFile, TheWholeWayToTheMenuFileIsJudged) {
  const std::string uid = std::to_string(account_.Uid());
  const std::string home = folder_ / "home";
  // Root's menus, which the account would like to be read: the examples' shell, say.
  const std::vector<std::string> shell_menu = {"-Examples", "A shell", "sh"};
  fs::create_directories(folder_ / "share/dorvalis");
  WriteMenuFile(folder_ / "share/dorvalis/dorvalis.dat", shell_menu);
  // A home as useradd -m makes it, the account's, with a kiosk menu of root's in it.
  fs::create_directories(home + "/.config/dorvalis");
  WriteMenuFile(home + "/.config/dorvalis/dorvalis.dat", kMenu);
  WriteMenuFile(home + "/menu", shell_menu);
  ASSERT_EQ(::chmod((home + "/menu").c_str(), 0444), 0);
  ASSERT_EQ(::chown(home.c_str(), account_.Uid(), account_.Gid()), 0);
  // The account moves its configuration folder away and puts a link to root's in its place.
  ASSERT_EQ(account_.RunAs([&] {
    std::error_code error;
    fs::rename(home + "/.config", home + "/.config.away", error);
    if (!error) fs::create_symlink(folder_ / "share", home + "/.config", error);
    return error.message();
  }),
            std::error_code().message());
  fs::create_directories(folder_ / "linked");
  fs::create_symlink(home + "/menu", folder_ / "linked/dorvalis.dat");
  fs::create_directories(folder_ / "proc");
  fs::create_symlink("/proc/self/cmdline", folder_ / "proc/dorvalis.dat");
  fs::create_directories(folder_ / "sticky/menus");
  WriteMenuFile(folder_ / "sticky/menus/dorvalis.dat", kMenu);
  ASSERT_EQ(::chmod((folder_ / "sticky").c_str(), 01777), 0);
  fs::create_directory(folder_ / "empty");

  const std::string by_account = " is owned by uid " + uid + ", not by root";
  struct Route {
    const char* name;
    std::string folder;  // where the menu file is looked for
    bool by_home;        // at start-up, found through HOME rather than named
    std::string cause;
  } routes[] = {
      {"the configuration folder replaced by a link", home + "/.config/dorvalis", true,
       "the folder " + home + by_account},
      {"a link to a file in the account's folder", folder_ / "linked", false,
       "the folder " + home + " (where the link " + (folder_ / "linked/dorvalis.dat") + " leads)" +
           by_account},
      {"a link to a process's command line", folder_ / "proc", false,
       "the folder /proc (where the link " + (folder_ / "proc/dorvalis.dat") +
           " leads) is on a proc file system, which does not store files"},
      {"root's path under a sticky folder", folder_ / "sticky/menus", false,
       "the folder " + (folder_ / "sticky") + " is a sticky folder that anyone may write"},
  };
  const std::string kiosk = MenuFolder("kiosk", false, 0755, false, 0644, {});
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    {
      auto pane = route.by_home
                      ? StartAsAccountWith(ShellQuoted(folder_ / "empty"), {{"HOME", home}})
                      : StartAsAccount(route.folder);
      EXPECT_EQ(pane->WaitForExit(), 1);
      EXPECT_EQ(pane->Capture().Row(22), "Program terminated.");
      EXPECT_EQ(Errors(), "dorvalis: " + route.cause + "; not read in restricted mode\n");
    }
    // The check judges the same way, as root too.
    const Finished check = RunToEnd({kBinary, "--check", "-r", route.folder});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(": error: " + route.cause + "; not read in restricted mode"),
              std::string::npos)
        << check.out;
    // The kiosk's menu steps into the folder, and then reloads.
    WriteMenuFile(kiosk + "/dorvalis.dat",
                  {"-Kiosk", "Go", StepInto(route.folder), "Reload", "{REREAD}"});
    auto pane = StepThenReload(kiosk, "the refusal", RefusalHolding("Not reloaded: the folder "));
    if (HasFailure()) return;
    EXPECT_TRUE(pane->Last().Row(23).ends_with(LastWords(route.cause, 3) + ". Press a key."))
        << pane->Last().Dump();
    EXPECT_EQ(pane->Last().Row(7), " 1  Go");
    pane->Keys({"x"});
    ASSERT_TRUE(pane->WaitForRow(23, kHelpLine));
    Quit(*pane);
  }
}

// Root's folders alone, a link among them, still give their menu, at start-up and at a
// reload from a folder that a directory step entered through the link.
TEST_F(RestrictedMenuFile, AWayThroughRootsFoldersAloneIsRead) {
  MenuFolder("other", false, 0755, false, 0644, {"-Other", "Second", "{COMMENT}"});
  fs::create_symlink(folder_ / "other", folder_ / "link");
  const std::string kiosk =
      MenuFolder("kiosk", false, 0755, false, 0644,
                 {"-Kiosk", "Go", StepInto(folder_ / "link"), "Reload", "{REREAD}"});
  auto pane = StartAsAccount(folder_ / "link");
  ASSERT_TRUE(pane->WaitFor("the menu", MenuShown));
  EXPECT_NE(pane->Last().Row(2).find("Other"), std::string::npos) << pane->Last().Dump();
  Quit(*pane);
  pane = StepThenReload(kiosk, "the other menu", [](const PaneImage& image) {
    return MenuShown(image) && image.Row(2).find("Other") != std::string::npos;
  });
  if (HasFailure()) return;
  Quit(*pane);
  EXPECT_EQ(Errors(), "");
}

}  // namespace
}  // namespace dorvalis::e2e

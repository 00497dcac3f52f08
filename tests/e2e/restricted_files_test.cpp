// The restricted mode's menu files, tried by an account that is not root: a file is read
// only when root owns it and no one else may write it or its folder, at start-up and at
// every reload; a reload that is refused keeps the menus and says why.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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
    const std::string command = "setpriv --reuid=" + std::to_string(account_.Uid()) +
                                " --regid=" + std::to_string(account_.Gid()) +
                                " --clear-groups -- " + ShellQuoted(kBinary) + " -r " +
                                ShellQuoted(folder) + " 2>" + ShellQuoted(folder_ / "errors");
    return std::make_unique<TmuxSession>(command, folder_.Path());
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
  auto pane = StartAsAccount(kiosk);
  ASSERT_TRUE(pane->WaitFor("the menu", MenuShown));
  pane->Keys({"Enter"});
  ASSERT_TRUE(pane->WaitFor("the menu back", MenuShown));
  pane->Keys({"Down", "Enter"});
  ASSERT_TRUE(pane->WaitFor("the refusal", [&](const PaneImage& image) {
    return image.Row(23).find("Not reloaded:") != std::string::npos;
  }));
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

}  // namespace
}  // namespace dorvalis::e2e

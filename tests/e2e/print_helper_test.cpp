// Where the program finds its print helper: a copy of the program in a folder of its own,
// with a stand-in helper beside it or with none.
#include <filesystem>
#include <memory>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kMenuFile{"-Main", "First item", "true", "Second item", "true"};
// What kMenuFile prints as: "-Main" becomes the heading "Main:", each item gets its number, and
// the "true" commands are left out. Lines end in CR LF.
const std::string kListing =
    "File listing from Dorvalis.\r\n\r\n\r\nMain:\r\n  1 First item\r\n  2 Second item\r\n";

class CopiedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_ / "bin");
    fs::create_directory(root_ / "menu");
    fs::copy_file(kBinary, root_ / "bin/dorvalis");
    WriteMenuFile(root_ / "menu/DORVALIS.DAT", kMenuFile);
  }

  void Start() {
    tmux_ = std::make_unique<TmuxSession>(ShellQuoted(root_ / "bin/dorvalis"), root_ / "menu");
    ASSERT_TRUE(tmux_->WaitFor("the menu", MenuShown));
  }

  // P, then the failure notice from its first character.
  std::string NoticeAfterPrint() {
    tmux_->Keys({"p"});
    auto shown = tmux_->WaitFor("the failure notice", [](const PaneImage& pane) {
      return pane.Row(23).find("Not printed: ") != std::string::npos;
    });
    if (!shown) {
      ADD_FAILURE() << shown.message();
      return {};
    }
    const std::string row = tmux_->Last().Row(23);
    return row.substr(row.find_first_not_of(' '));
  }

  void ExpectMenuBackAfterAKey() {
    tmux_->Keys({"x"});
    // The notice stands on row 23, so the help line's return there shows that the key dismissed
    // it.
    ASSERT_TRUE(tmux_->WaitFor("the menu back", [](const PaneImage& pane) {
      return MenuShown(pane) && pane.Row(23) == kHelpLine;
    }));
  }

  TempDir root_;
  // Declared after root_, so the session is destroyed before the folder it runs in.
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(CopiedProgram, HelperBesideTheProgramTakesTheListingAndGivesTheCause) {
  WriteFile(root_ / "bin/dorvalis-print",
            "#!/bin/sh\ncat > \"$0.job\"\necho 'the stand-in kept it'\nexit 1\n", true);
  ASSERT_NO_FATAL_FAILURE(Start());

  EXPECT_EQ(NoticeAfterPrint(), "Not printed: the stand-in kept it. Press a key.");
  EXPECT_EQ(ReadFile(root_ / "bin/dorvalis-print.job"), kListing);
  ASSERT_NO_FATAL_FAILURE(ExpectMenuBackAfterAKey());
}

TEST_F(CopiedProgram, WithoutAHelperTheNoticeSaysItCannotBeRun) {
  if (fs::exists(DORVALIS_INSTALLED_PRINT_HELPER))
    GTEST_SKIP() << "a helper is installed at " << DORVALIS_INSTALLED_PRINT_HELPER;
  ASSERT_NO_FATAL_FAILURE(Start());

  // The cause whole leaves no room for ". Press a key." on the line.
  EXPECT_EQ(NoticeAfterPrint(),
            "Not printed: cannot run dorvalis-print: No such file or directory");
  ASSERT_NO_FATAL_FAILURE(ExpectMenuBackAfterAKey());
}

}  // namespace
}  // namespace dorvalis::e2e

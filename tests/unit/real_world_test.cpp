// The world outside the terminal: menu file lookup and the directory steps of command lines,
// on a real temporary folder.
#include "system/real_world.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "base/failure.h"

namespace dorvalis {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh temporary folder and goes back afterwards.
class InTemporaryFolder : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("dorvalis-world-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadAll(ByteSource& source) {
    std::string text;
    char buffer[7];  // small, so that reading goes round several times
    while (std::size_t n = source.Read(buffer, sizeof buffer)) text.append(buffer, n);
    return text;
  }
  fs::path folder_;

 private:
  fs::path previous_;
};

TEST_F(InTemporaryFolder, MenuFileIsFoundWithoutRegardToCase) {
  Write("Dorvalis.Dat", "mixed");
  EXPECT_EQ(ReadAll(*OpenNamedFile("dorvalis.dat")), "mixed");
  Write("DORVALIS.DAT", "upper");
  EXPECT_EQ(ReadAll(*OpenNamedFile("dorvalis.dat")), "upper");
  Write("dorvalis.dat", "exact");
  EXPECT_EQ(ReadAll(*OpenNamedFile("dorvalis.dat")), "exact");  // the exact name comes first
}

TEST_F(InTemporaryFolder, MissingOrUnreadableMenuFileFailsNamingTheCause) {
  auto cause = [] {
    try {
      OpenNamedFile("dorvalis.dat");
    } catch (const ConsoleFailure& failure) {
      return std::string(failure.what());
    }
    return std::string("opened");
  };
  EXPECT_EQ(cause(), "no file named dorvalis.dat in " + folder_.string());
  fs::create_directory("dorvalis.dat");
  EXPECT_EQ(cause(), folder_.string() + "/dorvalis.dat: a directory, not a file");
}

TEST_F(InTemporaryFolder, TheFileToCheckIsTheMenuFileOfADirectoryOrTheFileGiven) {
  fs::create_directories("menus/empty");
  Write("DORVALIS.DAT", "here");
  Write("menus/Dorvalis.Dat", "in menus");
  Write("other.dat", "other");
  struct Case {
    std::optional<std::string> given;
    std::string shown;
    std::string text;  // or the reason it cannot be opened
  } cases[] = {
      {.given = std::nullopt, .shown = "DORVALIS.DAT", .text = "here"},
      {.given = "menus", .shown = "menus/Dorvalis.Dat", .text = "in menus"},
      {.given = "menus/", .shown = "menus/Dorvalis.Dat", .text = "in menus"},
      {.given = "other.dat", .shown = "other.dat", .text = "other"},
      {.given = "menus/empty",
       .shown = "menus/empty/dorvalis.dat",
       .text = "No such file or directory"},
      {.given = "missing.dat", .shown = "missing.dat", .text = "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.value_or("none given"));
    std::string shown;
    std::string why;
    auto source = OpenFileToCheck(c.given, "dorvalis.dat", &shown, &why);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(source ? ReadAll(*source) : why, c.text);
  }
}

// Who may have changed the menu file: it and its folder, by owner and by write permission.
TEST_F(InTemporaryFolder, MenuFileChangeableByOthers) {
  struct Case {
    const char* name;
    fs::perms file, folder;
    uid_t file_owner, folder_owner;  // 0: the user running the test (root or not)
    std::string cause;               // what ChangeableByOthers begins with, after the folder
  } cases[] = {
      {"mine", fs::perms(0644), fs::perms(0755), 0, 0, ""},
      {"mine, read by me alone", fs::perms(0600), fs::perms(0700), 0, 0, ""},
      {"group may write", fs::perms(0664), fs::perms(0755), 0, 0, "/DORVALIS.DAT may be written"},
      {"anyone may write", fs::perms(0646), fs::perms(0755), 0, 0, "/DORVALIS.DAT may be written"},
      {"folder for the group", fs::perms(0644), fs::perms(0775), 0, 0, " may be written"},
      {"folder for anyone", fs::perms(0644), fs::perms(0777), 0, 0, " may be written"},
      {"sticky folder for anyone", fs::perms(0644), fs::perms(01777), 0, 0, ""},
      {"file of another user", fs::perms(0644), fs::perms(0755), 65534, 0,
       "/DORVALIS.DAT is owned by another user (uid 65534)"},
      {"folder of another user", fs::perms(0644), fs::perms(0755), 0, 65534,
       " is owned by another user (uid 65534)"},
  };
  Write("DORVALIS.DAT", "-Menu\r\n");
  const std::string here = fs::current_path().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.file_owner || c.folder_owner) && ::geteuid() != 0) continue;  // only root gives away
    const uid_t me = ::geteuid();
    ASSERT_EQ(::chown("DORVALIS.DAT", c.file_owner ? c.file_owner : me, -1), 0);
    ASSERT_EQ(::chown(".", c.folder_owner ? c.folder_owner : me, -1), 0);
    fs::permissions("DORVALIS.DAT", c.file);
    fs::permissions(".", c.folder);
    const std::string cause = OpenNamedFile("dorvalis.dat")->ChangeableByOthers();
    if (c.cause.empty()) {
      EXPECT_EQ(cause, "");
    } else if (c.cause.front() == '/') {
      EXPECT_EQ(cause.substr(0, here.size() + c.cause.size()), here + c.cause);
    } else {
      EXPECT_EQ(cause.substr(0, 11 + here.size() + c.cause.size()), "the folder " + here + c.cause);
    }
  }
  ASSERT_EQ(::chown(".", ::geteuid(), -1), 0);
  fs::permissions(".", fs::perms(0755));
}

// Restore the variables a test changes.
class InterpreterVariables : public InTemporaryFolder {
 protected:
  void SetUp() override {
    InTemporaryFolder::SetUp();
    for (const char* name : {"COMSPEC", "SHELL", "PATH"})
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
  }
  void TearDown() override {
    for (const char* name : {"COMSPEC", "SHELL", "PATH"}) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    InTemporaryFolder::TearDown();
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

// SHELL is taken unless it is this very program (a login shell's SHELL): then /bin/sh,
// however SHELL reaches it. COMSPEC is taken as it stands.
TEST_F(InterpreterVariables, ShellThatIsThisProgramIsNeverTheInterpreter) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  fs::create_directory("bin");
  fs::create_symlink(self, "bin/menu-shell");
  const std::string link = (folder_ / "bin/menu-shell").string();
  struct Case {
    const char* comspec;  // null: unset
    std::string shell;    // empty: unset
    std::string interpreter;
  } cases[] = {
      {nullptr, "", "/bin/sh"},
      {nullptr, "/bin/bash", "/bin/bash"},
      {"", "/bin/bash", "/bin/bash"},
      {nullptr, self, "/bin/sh"},
      {nullptr, link, "/bin/sh"},
      {nullptr, "bin/../bin/menu-shell", "/bin/sh"},
      {nullptr, "menu-shell", "/bin/sh"},  // found in PATH
      {nullptr, "no-such-shell", "no-such-shell"},
      {"/usr/bin/logging-interpreter", self, "/usr/bin/logging-interpreter"},
      {"", link, "/bin/sh"},
  };
  ::setenv("PATH", (folder_ / "bin").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("COMSPEC=") + (c.comspec ? c.comspec : "(unset)") +
                 " SHELL=" + c.shell);
    if (c.comspec)
      ::setenv("COMSPEC", c.comspec, 1);
    else
      ::unsetenv("COMSPEC");
    if (c.shell.empty())
      ::unsetenv("SHELL");
    else
      ::setenv("SHELL", c.shell.c_str(), 1);
    EXPECT_EQ(CommandInterpreter(), c.interpreter);
  }
}

TEST(LinuxDirectory, EveryDriveIsTheOneTree) {
  struct Case {
    const char* written;
    const char* path;
  } cases[] = {
      {"A:\\", "/"}, {"C:\\", "/"}, {"\\GAMES\\CHESS", "/GAMES/CHESS"}, {"QPRO", "QPRO"},
      {"C:D", "D"},  {"A:", ""},    {"..\\up\\down", "../up/down"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinuxDirectory(c.written), c.path) << c.written;
}

TEST_F(InTemporaryFolder, DirectoryStepsChangeThisProcess) {
  fs::create_directories("D/ATA");
  std::string message;
  // |C:DATA\ PROG| : the drive part "C:D" names the folder D, then the path step ATA.
  EXPECT_TRUE(ChangeDirectoryOf("C:D", &message));
  EXPECT_TRUE(ChangeDirectoryOf("ATA", &message));
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_ / "D/ATA"));
  EXPECT_TRUE(ChangeDirectoryOf("A:", &message));  // names the drive's folder, changes nothing
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_ / "D/ATA"));
  EXPECT_TRUE(ChangeDirectoryOf("C:\\", &message));
  EXPECT_EQ(fs::current_path(), fs::path("/"));
  EXPECT_EQ(message, "");
}

TEST_F(InTemporaryFolder, MissingDirectoryIsReportedAsAShellWould) {
  std::string message;
  EXPECT_FALSE(ChangeDirectoryOf("\\no\\such", &message));
  EXPECT_EQ(message, "cd: /no/such: No such file or directory");
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_));
}

TEST(LocaleIsUtf8, TheFirstLocaleNameThatIsSetDecides) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, "en_GB.Utf-8", "C", true},
      {"C", "C.UTF-8", "C.UTF-8", false},  // LC_ALL overrides the others
      {"", "", "fr_FR.UTF-8", true},       // empty counts as unset
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") +
                 " " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(LocaleIsUtf8(c.lc_all, c.lc_ctype, c.lang), c.utf8);
  }
}

}  // namespace
}  // namespace dorvalis

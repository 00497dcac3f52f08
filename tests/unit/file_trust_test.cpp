// The restricted mode's trust in a menu file, on small trees made in a folder of root's: the
// file and every folder of its real path root's and writable by no one else, each symbolic
// link judged by where it leads. Judged as root and as an account that is not root, with the
// same outcome.
#include "system/file_trust.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/test_account.h"
#include "system/real_world.h"

namespace dorvalis {
namespace {

namespace fs = std::filesystem;
using testing::TestAccount;

// Whether root alone may write the folder by its mode and owner.
bool RootsAlone(const char* folder) {
  struct stat info {};
  return ::stat(folder, &info) == 0 && info.st_uid == 0 && (info.st_mode & 022) == 0;
}

// A fresh folder of root's, mode 0755, in /run (root's on every Linux system; /tmp is a
// sticky folder for anyone, which the rule refuses).
class RootsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!account_.Usable()) GTEST_SKIP() << account_.WhyNot();
    if (!RootsAlone("/") || !RootsAlone("/run")) GTEST_SKIP() << "/ or /run is not root's alone";
    char pattern[] = "/run/dorvalis-trust-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern)) << std::strerror(errno);
    top_ = pattern;
    ASSERT_EQ(::chmod(top_.c_str(), 0755), 0);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::current_path(before_, ignored);
    if (!top_.empty()) fs::remove_all(top_, ignored);
  }

  // The folders of the path under the top made as needed; the last one has the owner and
  // mode, those above it are root's 0755.
  void Folder(const std::string& path, uid_t owner = 0, mode_t mode = 0755) const {
    fs::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), owner, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  void File(const std::string& path, uid_t owner = 0, mode_t mode = 0644) const {
    Folder(fs::path(path).parent_path());
    std::ofstream(path) << "-Menu\n";
    ASSERT_EQ(::chown(path.c_str(), owner, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  void Link(const std::string& path, const std::string& target) const {
    Folder(fs::path(path).parent_path());
    fs::create_symlink(target, path);
  }

  // Opens the path from the top and judges the file: empty when trusted, else the cause.
  static std::string OpenAndJudge(const std::string& top, const std::string& path) {
    // Back by descriptor: as the account, the way to the current folder (a build under
    // /root, say) may be closed to it.
    const int before = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (before < 0) return "cannot hold the current folder";
    if (::chdir(top.c_str()) != 0) return "cannot enter the top folder";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string cause;
    const bool trusted = fd >= 0 && OnlyRootMayChangeFile(fd, path, &cause);
    if (fd < 0) cause = "cannot open " + path + ": " + std::strerror(errno);
    ::close(fd);
    const bool back = ::fchdir(before) == 0;
    ::close(before);
    if (!back) return "cannot go back";
    if (trusted) return cause.empty() ? "" : "trusted, but with a cause: " + cause;
    return cause.empty() ? "refused without a cause" : cause;
  }

  TestAccount account_;
  std::string top_;

 private:
  fs::path before_ = fs::current_path();
};

TEST_F(RootsTree, EveryFolderOfTheRealPathIsJudged) {
  const uid_t user = account_.Uid();
  const std::string by_user = " is owned by uid " + std::to_string(user) + ", not by root";
  struct Case {
    const char* name;
    std::function<void(const std::string& at)> build;  // the tree, in the case's folder
    std::string path;   // opened, from the case's folder (relative, from the top)
    std::string cause;  // "@" stands for the case's folder; empty: trusted
  } cases[] = {
      {"root's file in root's folders", [&](auto at) { File(at + "/etc/dorvalis/dorvalis.dat"); },
       "etc/dorvalis/dorvalis.dat", ""},
      {"read only throughout",
       [&](auto at) {
         File(at + "/etc/dorvalis.dat", 0, 0444);
         Folder(at + "/etc", 0, 0555);
       },
       "etc/dorvalis.dat", ""},
      {"a relative link through .. among root's folders",
       [&](auto at) {
         File(at + "/share/examples/dorvalis.dat");
         Link(at + "/etc/dorvalis", "../share/./examples");
       },
       "etc/dorvalis/dorvalis.dat", ""},
      {"the account's own file", [&](auto at) { File(at + "/m/dorvalis.dat", user); },
       "m/dorvalis.dat", "@/m/dorvalis.dat" + by_user},
      {"a file the group may write", [&](auto at) { File(at + "/m/dorvalis.dat", 0, 0664); },
       "m/dorvalis.dat", "@/m/dorvalis.dat may be written by others than root"},
      {"its folder for the group",
       [&](auto at) {
         File(at + "/m/dorvalis.dat");
         Folder(at + "/m", 0, 0775);
       },
       "m/dorvalis.dat", "the folder @/m may be written by others than root"},
      {"a folder above it that the account owns (a home as useradd -m makes it)",
       [&](auto at) {
         File(at + "/home/.config/dorvalis/dorvalis.dat");
         Folder(at + "/home", user);
       },
       "home/.config/dorvalis/dorvalis.dat", "the folder @/home" + by_user},
      {"a link in the account's folder to root's file",
       [&](auto at) {
         File(at + "/etc/dorvalis.dat");
         Link(at + "/home/dorvalis.dat", at + "/etc/dorvalis.dat");
         Folder(at + "/home", user);
       },
       "home/dorvalis.dat", "the folder @/home" + by_user},
      {"a link to a file in the account's folder",
       [&](auto at) {
         File(at + "/home/menu", 0, 0444);
         Folder(at + "/home", user);
         Link(at + "/kiosk/dorvalis.dat", at + "/home/menu");
       },
       "kiosk/dorvalis.dat",
       "the folder @/home (where the link @/kiosk/dorvalis.dat leads)" + by_user},
      {"a link to a process's command line",
       [&](auto at) { Link(at + "/kiosk/dorvalis.dat", "/proc/self/cmdline"); },
       "kiosk/dorvalis.dat",
       "the folder /proc (where the link @/kiosk/dorvalis.dat leads) is on a proc file system, "
       "which does not store files"},
      {"root's path under a sticky folder",
       [&](auto at) {
         File(at + "/tmp/menus/dorvalis.dat");
         Folder(at + "/tmp", 0, 01777);
       },
       "tmp/menus/dorvalis.dat", "the folder @/tmp is a sticky folder that anyone may write"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = top_ + "/c" + std::to_string(++n);
    c.build(at);
    std::string expected = c.cause;
    for (std::size_t p; (p = expected.find('@')) != std::string::npos;) expected.replace(p, 1, at);
    const std::string path = "c" + std::to_string(n) + "/" + c.path;
    EXPECT_EQ(OpenAndJudge(top_, path), expected) << "as root";
    EXPECT_EQ(account_.RunAs([&] { return OpenAndJudge(top_, path); }), expected)
        << "as " << account_.Name();
  }
}

// What is judged is the file that was opened: once its name leads to another file (root
// has put a new one in its place), the old one is not taken for it.
TEST_F(RootsTree, TheOpenedFileIsJudgedNotItsName) {
  const std::string path = top_ + "/etc/dorvalis.dat";
  File(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string cause;
  EXPECT_TRUE(OnlyRootMayChangeFile(fd, path, &cause)) << cause;
  File(top_ + "/etc/new");
  fs::rename(top_ + "/etc/new", path);
  EXPECT_FALSE(OnlyRootMayChangeFile(fd, path, &cause));
  EXPECT_EQ(cause, path + " is no longer the file that was opened");
  ::close(fd);
}

// A menu file found in a folder that the items' directory steps entered is judged with every
// folder of the way they took: a link in the account's folder that leads among root's folders
// is refused, while a way through root's folders alone is the folder's real path.
TEST_F(RootsTree, AFolderEnteredIsJudgedByTheWayItWasReached) {
  const std::string home = top_ + "/home";
  File(top_ + "/share/examples/dorvalis.dat");
  Link(home + "/.config", top_ + "/share/examples");
  Folder(home, account_.Uid());
  Link(top_ + "/etc/dorvalis", "../share/examples");
  struct Case {
    const char* name;
    std::string step;   // as a command line writes it
    std::string route;  // after it
    std::string cause;  // of the file found there; empty: trusted
  } cases[] = {
      {"through a link in the account's folder", home + "/.config", home + "/.config",
       "the folder " + home + " is owned by uid " + std::to_string(account_.Uid()) +
           ", not by root"},
      {"and on from there", "..\\examples", home + "/.config/../examples",
       "the folder " + home + " is owned by uid " + std::to_string(account_.Uid()) +
           ", not by root"},
      {"through root's link alone", top_ + "/etc/dorvalis", top_ + "/share/examples", ""},
  };
  MenuFileLookup lookup{.named_file = "", .folders = {"."}, .current_folder = ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message, cause;
    ASSERT_TRUE(ChangeDirectoryOf(c.step, &lookup.current_folder, &message)) << message;
    EXPECT_EQ(lookup.current_folder, c.route);
    auto source = OpenMenuFile(lookup, "dorvalis.dat");
    EXPECT_EQ(source->Path(), c.route + "/dorvalis.dat");
    EXPECT_EQ(source->OnlyRootMayChange(&cause), c.cause.empty());
    EXPECT_EQ(cause, c.cause);
  }
}

// A drop-in folder is judged by the same rule as the folders on a menu file's way.
TEST_F(RootsTree, ADropInFolderIsJudgedAsAFolder) {
  const uid_t user = account_.Uid();
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    std::string cause;  // after the folder's name; empty: trusted
  } cases[] = {
      {"root's", 0, 0755, ""},
      {"for the group", 0, 0775, " may be written by others than root"},
      {"the account's", user, 0755, " is owned by uid " + std::to_string(user) + ", not by root"},
  };
  const std::string folder = top_ + "/etc/dorvalis/dorvalis.d";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder(folder, c.owner, c.mode);
    const std::string expected = c.cause.empty() ? "" : "the folder " + folder + c.cause;
    auto judge = [&] {
      std::string cause;
      auto listing = ReadDropInFolder(folder);
      if (!listing) return std::string("no folder");
      return listing->OnlyRootMayChange(&cause) == cause.empty() ? cause : "a cause and true";
    };
    EXPECT_EQ(judge(), expected) << "as root";
    EXPECT_EQ(account_.RunAs(judge), expected) << "as " << account_.Name();
  }
}

}  // namespace
}  // namespace dorvalis

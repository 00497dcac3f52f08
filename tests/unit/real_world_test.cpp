// The world outside the terminal: menu file lookup and the directory steps of command lines,
// on a real temporary folder.
#include "console/real_world.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/failure.h"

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
  Write("DORVALIS.DAT", "upper");
  EXPECT_EQ(ReadAll(*OpenNamedFile("dorvalis.dat")), "upper");
  Write("dorvalis.dat", "exact");
  EXPECT_EQ(ReadAll(*OpenNamedFile("dorvalis.dat")), "exact");  // the exact name comes first
}

TEST_F(InTemporaryFolder, MissingOrUnreadableMenuFileFails) {
  EXPECT_THROW(OpenNamedFile("dorvalis.dat"), ConsoleFailure);
  fs::create_directory("dorvalis.dat");
  EXPECT_THROW(ReadAll(*OpenNamedFile("dorvalis.dat")), ConsoleFailure);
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
  // |C:DATA\ PROG| : the drive part "C:D" names the folder D, then the path step ATA.
  EXPECT_EQ(ChangeDirectoryOf("C:D"), "");
  EXPECT_EQ(ChangeDirectoryOf("ATA"), "");
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_ / "D/ATA"));
  EXPECT_EQ(ChangeDirectoryOf("A:"), "");  // names the drive's folder, changes nothing
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_ / "D/ATA"));
  EXPECT_EQ(ChangeDirectoryOf("C:\\"), "");
  EXPECT_EQ(fs::current_path(), fs::path("/"));
}

TEST_F(InTemporaryFolder, MissingDirectoryIsReportedAsAShellWould) {
  EXPECT_EQ(ChangeDirectoryOf("\\no\\such"), "cd: /no/such: No such file or directory");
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

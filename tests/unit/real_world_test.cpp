// The world outside the terminal: menu file lookup and the directory steps of command lines,
// on a real temporary folder.
#include "system/real_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "menudata/menudata.h"
#include "support/scripted_console.h"

namespace dorvalis {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh temporary folder and goes back afterwards.
class InTemporaryFolder : public ::testing::Test {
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
  EXPECT_EQ(ReadAll(*OpenNamedFile(MenuFileName)), "mixed");
  Write("DORVALIS.DAT", "upper");
  EXPECT_EQ(ReadAll(*OpenNamedFile(MenuFileName)), "upper");
  Write(MenuFileName, "exact");
  EXPECT_EQ(ReadAll(*OpenNamedFile(MenuFileName)), "exact");  // the exact name comes first
}

TEST_F(InTemporaryFolder, MissingOrUnreadableMenuFileFailsNamingTheCause) {
  auto cause = [] {
    try {
      OpenNamedFile(MenuFileName);
    } catch (const ConsoleFailure& failure) {
      return std::string(failure.what());
    }
    return std::string("opened");
  };
  EXPECT_EQ(cause(), "no file named dorvalis.dat in " + folder_.string() + "; copy the example " +
                         kInstalledExample + " there");
  fs::create_directory(MenuFileName);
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
    auto source = OpenFileToCheck(c.given, {"."}, MenuFileName, &shown, &why);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(source ? ReadAll(*source) : why, c.text);
  }
  // Without a file given, the folders are looked through as the program does.
  fs::remove("DORVALIS.DAT");
  std::string shown, why;
  auto source = OpenFileToCheck(std::nullopt, {".", "menus"}, MenuFileName, &shown, &why);
  EXPECT_EQ(shown, "menus/Dorvalis.Dat");
  source = OpenFileToCheck(std::nullopt, {".", "menus/empty"}, MenuFileName, &shown, &why);
  EXPECT_FALSE(source);
  EXPECT_EQ(why, "no file named dorvalis.dat in " + folder_.string() +
                     " or menus/empty; copy the example " + kInstalledExample + " to one of them");
}

// Where the menu file is looked for: a named file, else the current folder, the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config) and the system's, each by the same
// name rules; the source names the file that was found by its path from the root.
TEST_F(InTemporaryFolder, MenuFileLookup) {
  const std::string top = folder_.string();
  fs::create_directories("work");
  fs::create_directories("xdg/dorvalis");
  fs::create_directories("home/.config/dorvalis");
  fs::create_directories("etc");
  const std::map<std::string, std::string> places = {
      {"work", top + "/work/dorvalis.dat"},
      {"xdg", top + "/xdg/dorvalis/DORVALIS.DAT"},
      {"home", top + "/home/.config/dorvalis/Dorvalis.Dat"},
      {"etc", top + "/etc/dorvalis.dat"},
      {"named", top + "/named.menu"}};
  struct Case {
    const char* name;
    std::vector<std::string> files;  // the places that hold one
    const char* xdg;   // XDG_CONFIG_HOME: "xdg" for TOP/xdg, "" for the relative "xdg"; null: unset
    bool named;        // the named file is given
    std::string read;  // the place read, or the cause of the failure
  } cases[] = {
      {"the current folder first", {"work", "xdg", "home", "etc"}, "xdg", false, "work"},
      {"then XDG_CONFIG_HOME", {"xdg", "home", "etc"}, "xdg", false, "xdg"},
      {"XDG_CONFIG_HOME stands for ~/.config", {"home", "etc"}, "xdg", false, "etc"},
      {"~/.config without it", {"home", "etc"}, nullptr, false, "home"},
      {"~/.config for a relative one", {"home", "etc"}, "", false, "home"},
      {"the system's folder last", {"etc"}, nullptr, false, "etc"},
      {"none",
       {},
       nullptr,
       false,
       "no file named dorvalis.dat in " + top + "/work, " + top + "/home/.config/dorvalis or " +
           top + "/etc; copy the example " + kInstalledExample + " to one of them"},
      {"a named file alone", {"work", "named"}, nullptr, true, "named"},
      {"a named file that is not there",
       {"work"},
       nullptr,
       true,
       top + "/named.menu: No such file or directory"},
  };
  const std::string xdg_home = top + "/xdg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [place, path] : places) fs::remove(path);
    for (const std::string& place : c.files) Write(places.at(place), "-" + place + "\n");
    fs::current_path(top + "/work");
    MenuFileLookup lookup{
        .named_file = c.named ? places.at("named") : "",
        .folders = MenuFileFolders(c.xdg ? (*c.xdg ? xdg_home.c_str() : "xdg") : nullptr,
                                   (top + "/home").c_str(), top + "/etc"),
        .current_folder = ""};
    std::string read, path;
    try {
      auto source = OpenMenuFile(lookup, MenuFileName);
      read = ReadAll(*source);
      path = source->Path();
    } catch (const ConsoleFailure& failure) {
      read = failure.what();
    }
    fs::current_path(top);
    if (places.contains(c.read)) {
      EXPECT_EQ(read, "-" + c.read + "\n");
      EXPECT_EQ(path, places.at(c.read));
    } else {
      EXPECT_EQ(read, c.read);
    }
  }
}

// A place given on the command line: a folder is entered, a file becomes the named menu
// file, from the root; anything else fails with the system's words.
TEST_F(InTemporaryFolder, TheStartPlaceIsAFolderOrTheMenuFile) {
  const std::string top = folder_.string();
  fs::create_directories("menus");
  Write("menus/kiosk.menu", "-Kiosk\n");
  MenuFileLookup lookup{.named_file = "", .folders = {"."}, .current_folder = ""};
  std::string cause;
  ASSERT_TRUE(EnterStartPlace("menus/kiosk.menu", &lookup, &cause));
  EXPECT_EQ(lookup.named_file, top + "/menus/kiosk.menu");
  EXPECT_EQ(fs::current_path(), folder_);
  lookup.named_file.clear();
  ASSERT_TRUE(EnterStartPlace("menus", &lookup, &cause));
  EXPECT_EQ(lookup.named_file, "");
  EXPECT_EQ(fs::current_path(), folder_ / "menus");
  EXPECT_FALSE(EnterStartPlace("missing", &lookup, &cause));
  EXPECT_EQ(cause, "No such file or directory");
}

// The drop-in folder beside a menu file: its ".dat" files in byte order, from the root;
// none where there is no folder.
TEST_F(InTemporaryFolder, DropInFolderBesideTheMenuFile) {
  EXPECT_EQ(DropInFolderOf("dorvalis.dat"), "dorvalis.d");
  EXPECT_EQ(DropInFolderOf("/etc/dorvalis/dorvalis.dat"), "/etc/dorvalis/dorvalis.d");
  EXPECT_EQ(DropInFolderOf("/dorvalis.dat"), "/dorvalis.d");
  EXPECT_EQ(ReadDropInFolder("dorvalis.d"), nullptr);
  Write("dorvalis.d", "a file, not a folder");
  EXPECT_EQ(ReadDropInFolder("dorvalis.d"), nullptr);
  EXPECT_EQ(ReadDropInFolder("dorvalis.d/x.d"), nullptr);
  fs::remove("dorvalis.d");
  fs::create_directory("dorvalis.d");
  for (const char* name :
       {"b.dat", "B.DAT", "a.Dat", "10.dat", "9.dat", "notes.txt", "b.dat~", ".#b.dat", "dat"})
    Write(fs::path("dorvalis.d") / name, "-M\n");
  auto folder = ReadDropInFolder("dorvalis.d");
  ASSERT_NE(folder, nullptr);
  const std::string in = (folder_ / "dorvalis.d").string() + "/";
  EXPECT_EQ(folder->Files(), (std::vector<std::string>{in + "10.dat", in + "9.dat", in + "B.DAT",
                                                       in + "a.Dat", in + "b.dat"}));
  EXPECT_EQ(ReadAll(*OpenDropInFile(folder->Files()[0])), "-M\n");
  EXPECT_THROW(OpenDropInFile(in + "gone.dat"), ConsoleFailure);
}

// What the check reads with --as: the candidate in the place of the file at the path, a
// drop-in among the others in byte order, the rest as they are.
TEST_F(InTemporaryFolder, TheCheckReadsTheCandidateInThePlaceOfThePath) {
  fs::create_directories("etc/dorvalis.d");
  Write("etc/dorvalis.dat", "main");
  for (const char* name : {"10.dat", "50-backup.dat", "90.dat"})
    Write(fs::path("etc/dorvalis.d") / name, name);
  Write("candidate", "new");
  const std::string d = (folder_ / "etc/dorvalis.d").string() + "/";
  auto files = [](MenuFilesToCheck whole) {
    auto shown = [](FileToCheck& file) {
      if (!file.source && file.open) file.source = file.open(&file.why);
      return file.name + "=" + (file.source ? ReadAll(*file.source) : "?") +
             (file.judged ? "" : "(unjudged)");
    };
    std::string seen = shown(whole.menu_file);
    for (FileToCheck& file : whole.drop_ins) seen += " " + shown(file);
    for (const std::string& error : whole.errors) seen += " [" + error + "]";
    return seen;
  };
  struct Case {
    std::optional<std::string> as;
    std::string seen;
  } cases[] = {
      {std::nullopt, "etc/dorvalis.dat=main " + d + "10.dat=10.dat " + d +
                         "50-backup.dat=50-backup.dat " + d + "90.dat=90.dat"},
      {d + "50-backup.dat", folder_.string() + "/etc/dorvalis.dat=main " + d + "10.dat=10.dat " +
                                d + "50-backup.dat=new(unjudged) " + d + "90.dat=90.dat"},
      {d + "20-new.DAT", folder_.string() + "/etc/dorvalis.dat=main " + d + "10.dat=10.dat " + d +
                             "20-new.DAT=new(unjudged) " + d + "50-backup.dat=50-backup.dat " + d +
                             "90.dat=90.dat"},
      {d + "99.dat", folder_.string() + "/etc/dorvalis.dat=main " + d + "10.dat=10.dat " + d +
                         "50-backup.dat=50-backup.dat " + d + "90.dat=90.dat " + d +
                         "99.dat=new(unjudged)"},
      {"etc/dorvalis.dat", "etc/dorvalis.dat=new(unjudged) " + d + "10.dat=10.dat " + d +
                               "50-backup.dat=50-backup.dat " + d + "90.dat=90.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as.value_or("(none)"));
    const std::optional<std::string> given =
        c.as ? std::optional<std::string>("candidate") : "etc/dorvalis.dat";
    EXPECT_EQ(files(OpenMenuFilesToCheck(given, c.as, {"."}, "dorvalis.dat", false)), c.seen);
  }
  const std::string seen =
      files(OpenMenuFilesToCheck("candidate", d + "50.txt", {"."}, "dorvalis.dat", false));
  EXPECT_NE(seen.find("[" + d + "50.txt: error: the menu reads only"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("=new"), std::string::npos) << seen;
}

// The console of the tests, but with the menu file read from the real folder.
class RealFileConsole : public ScriptedConsole {
 protected:
  std::unique_ptr<ByteSource> OpenFileSource(std::string_view name) override {
    return OpenNamedFile(name);
  }
};

// An editor that saves the menu file in place again and again, emptying it and then writing
// it whole, while the menu loads it: every load gets the whole file, none a bad one.
TEST_F(InTemporaryFolder, AMenuFileRewrittenInPlaceWhileItLoads) {
  std::string whole = "-Main\n";
  for (int item = 1; item <= 40; ++item)
    whole += "Item " + std::to_string(item) + "\ncommand " + std::to_string(item) + "\n";
  Write(MenuFileName, whole);
  std::atomic<bool> done{false};
  std::thread editor([&] {
    while (!done) {
      int fd = ::open(MenuFileName, O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      [[maybe_unused]] ssize_t n = ::write(fd, whole.data(), whole.size());
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the next save
    }
  });
  RealFileConsole console;
  Program program(console);
  int bad = 0, short_loads = 0;
  for (int load = 0; load < 100; ++load) {
    try {
      LoadMenuData(program);
      short_loads += program.menus.ItemTitle[1][40] != "Item 40";
    } catch (const ConsoleFailure&) {
      ++bad;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  done = true;
  editor.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(short_loads, 0);
}

// SHELL is taken unless it is this very program (a login shell's SHELL): then /bin/sh,
// however SHELL reaches it. COMSPEC is taken as it stands.
TEST_F(InTemporaryFolder, ShellThatIsThisProgramIsNeverTheInterpreter) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("COMSPEC=") + (c.comspec ? c.comspec : "(unset)") +
                 " SHELL=" + c.shell);
    const InterpreterChoice choice{.comspec = c.comspec ? c.comspec : "",
                                   .shell = c.shell,
                                   .path = (folder_ / "bin").string()};
    EXPECT_EQ(CommandInterpreter(choice), c.interpreter);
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

// The steps change this process's folder, and the route to it: here, in a folder for anyone,
// the way as named; the root, which is root's alone, as itself.
TEST_F(InTemporaryFolder, DirectoryStepsChangeThisProcess) {
  fs::create_directories("D/ATA");
  fs::permissions(folder_, fs::perms(0777));
  const std::string top = fs::current_path().string();
  std::string route, message;
  // |C:DATA\ PROG| : the drive part "C:D" names the folder D, then the path step ATA.
  EXPECT_TRUE(ChangeDirectoryOf("C:D", &route, &message));
  EXPECT_TRUE(ChangeDirectoryOf("ATA", &route, &message));
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_ / "D/ATA"));
  EXPECT_EQ(route, top + "/D/ATA");
  EXPECT_TRUE(ChangeDirectoryOf("A:", &route, &message));  // the drive's folder: no change
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_ / "D/ATA"));
  EXPECT_TRUE(ChangeDirectoryOf("..\\.\\", &route, &message));
  EXPECT_EQ(route, top + "/D/ATA/.././");
  EXPECT_TRUE(ChangeDirectoryOf("C:\\", &route, &message));
  EXPECT_EQ(fs::current_path(), fs::path("/"));
  EXPECT_EQ(route, "/");
  EXPECT_EQ(message, "");
}

TEST_F(InTemporaryFolder, MissingDirectoryIsReportedAsAShellWould) {
  std::string route = "/somewhere", message;
  EXPECT_FALSE(ChangeDirectoryOf("\\no\\such", &route, &message));
  EXPECT_EQ(message, "cd: /no/such: No such file or directory");
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_));
  EXPECT_EQ(route, "/somewhere");
}

// The status line's date and time, formatted by hand: two digits each with their zeros, the
// year whole, the zone's own day across midnight and on a leap day.
TEST(LocalDateAndTimeText, TheSecondInTheZone) {
  struct Case {
    const char* zone;
    std::time_t second;
    const char *date, *time;
  } cases[] = {
      {"UTC", 0, "01-01-1970", "00:00:00"},
      {"UTC", 951782400, "02-29-2000", "00:00:00"},
      {"UTC", 1767225599, "12-31-2025", "23:59:59"},
      {"UTC-2", 1767225599, "01-01-2026", "01:59:59"},
      {"UTC+10", 1767225599, "12-31-2025", "13:59:59"},
      {"UTC", 253402300800, "01-01-10000", "00:00:00"},
  };
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.second));
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    std::string date = "stale", time = "stale";
    LocalDateAndTimeText(c.second, date, time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
  if (saved)
    ::setenv("TZ", before.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace dorvalis

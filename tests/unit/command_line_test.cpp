#include "app/command_line.h"

#include <gtest/gtest.h>

namespace dorvalis {
namespace {

TEST(CommandLine, ActionsAndDirectory) {
  struct Case {
    std::vector<std::string> arguments;
    StartAction action;
    std::optional<std::string> start_directory = std::nullopt;
    std::optional<std::string> check_file = std::nullopt;
  } cases[] = {
      {.arguments = {"dorvalis"}, .action = StartAction::kRunMenu},
      {.arguments = {}, .action = StartAction::kRunMenu},
      {.arguments = {"dorvalis", "/srv/menus"},
       .action = StartAction::kRunMenu,
       .start_directory = "/srv/menus"},
      {.arguments = {"dorvalis", "--", "-odd-dir"},
       .action = StartAction::kRunMenu,
       .start_directory = "-odd-dir"},
      {.arguments = {"dorvalis", "--help"}, .action = StartAction::kShowHelp},
      {.arguments = {"dorvalis", "-h", "dir"}, .action = StartAction::kShowHelp},
      {.arguments = {"dorvalis", "--version"}, .action = StartAction::kShowVersion},
      {.arguments = {"dorvalis", "--version", "--help"}, .action = StartAction::kShowHelp},
      {.arguments = {"-dorvalis", "-c", "rm -rf ~"}, .action = StartAction::kRefuseCommand},
      {.arguments = {"dorvalis", "-c", "ls"}, .action = StartAction::kRefuseCommand},
      {.arguments = {"dorvalis", "--bogus"}, .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "-x", "-c", "ls"}, .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "one", "two"}, .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "--check"}, .action = StartAction::kCheckMenuFile},
      {.arguments = {"dorvalis", "--check", "menus/x.dat"},
       .action = StartAction::kCheckMenuFile,
       .check_file = "menus/x.dat"},
      {.arguments = {"dorvalis", "--check=/srv/menus"},
       .action = StartAction::kCheckMenuFile,
       .check_file = "/srv/menus"},
      {.arguments = {"dorvalis", "--check", "a", "b"}, .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "--check", "--help"}, .action = StartAction::kShowHelp},
      {.arguments = {"dorvalis", "--check", "--version"}, .action = StartAction::kShowVersion},
      {.arguments = {"dorvalis", "--checks"}, .action = StartAction::kBadUsage},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.start_directory, c.start_directory) << shown;
    EXPECT_EQ(line.check_file, c.check_file) << shown;
    EXPECT_EQ(line.action == StartAction::kBadUsage, !line.problem.empty()) << shown;
  }
}

// Restricted by an option, by the name it was started under (also as a login shell) or by
// DORVALIS_RESTRICTED=1, the way rbash and LESSSECURE do it.
TEST(CommandLine, RestrictedMode) {
  struct Case {
    std::vector<std::string> arguments;
    const char* variable;
    bool restricted;
  } cases[] = {
      {{"dorvalis"}, nullptr, false},
      {{"dorvalis", "-r"}, nullptr, true},
      {{"dorvalis", "--restricted", "/srv/menus"}, nullptr, true},
      {{"dorvalis", "--", "-r"}, nullptr, false},  // a directory named -r
      {{"rdorvalis"}, nullptr, true},
      {{"/usr/local/bin/rdorvalis"}, nullptr, true},
      {{"-rdorvalis"}, nullptr, true},
      {{"-dorvalis"}, nullptr, false},
      {{"/opt/rdorvalis/bin/dorvalis"}, nullptr, false},
      {{"rdorvalis2"}, nullptr, false},
      {{"dorvalis"}, "1", true},
      {{"-dorvalis"}, "1", true},
      {{"dorvalis"}, "0", false},
      {{"dorvalis"}, "", false},
      {{"dorvalis"}, "yes", false},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments, c.variable);
    std::string shown = c.variable ? std::string("DORVALIS_RESTRICTED=") + c.variable : "";
    for (const std::string& argument : c.arguments) shown += " " + argument;
    EXPECT_EQ(line.action, StartAction::kRunMenu) << shown;
    EXPECT_EQ(line.restricted, c.restricted) << shown;
  }
  // Restricted or not, a command given with -c is refused.
  for (const char* name : {"-dorvalis", "-rdorvalis", "rdorvalis"})
    EXPECT_EQ(ParseCommandLine({name, "-c", "sh -i"}, "1").action, StartAction::kRefuseCommand)
        << name;
}

}  // namespace
}  // namespace dorvalis

#include "app/command_line.h"

#include <gtest/gtest.h>

namespace dorvalis {
namespace {

TEST(CommandLine, ActionsAndDirectory) {
  struct Case {
    std::vector<std::string> arguments;
    StartAction action;
    std::optional<std::string> start_directory = std::nullopt;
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
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.start_directory, c.start_directory) << shown;
    EXPECT_EQ(line.action == StartAction::kBadUsage, !line.problem.empty()) << shown;
  }
}

}  // namespace
}  // namespace dorvalis

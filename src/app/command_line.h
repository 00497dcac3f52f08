#pragma once
// What the program was asked to do by its name, its arguments and its environment.
#include <optional>
#include <string>
#include <vector>

namespace dorvalis {

enum class StartAction {
  kRunMenu,        // the menu, as without arguments
  kShowHelp,       // the usage on standard output, status 0
  kShowVersion,    // the version on standard output, status 0
  kRefuseCommand,  // -c: a menu runs no command given to it, status 1
  kBadUsage,       // the usage on standard error, status 2
  kCheckMenuFile,  // --check: the findings on standard output, status 0 or 1
};

struct CommandLine {
  StartAction action = StartAction::kRunMenu;
  std::optional<std::string> start_directory;  // DIR: as if started there
  bool restricted = false;                     // kiosk use: no way to a shell around the menu
  std::string problem;                         // for kBadUsage: what was wrong
  std::optional<std::string> check_file;       // --check FILE (a file or a directory)
};

// arguments[0] is the program's name as started; restricted_variable is the value of
// DORVALIS_RESTRICTED (null when unset).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* restricted_variable = nullptr);

// The usage, for --help and for a bad command line.
std::string UsageText();

}  // namespace dorvalis

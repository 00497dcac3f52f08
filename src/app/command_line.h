#pragma once
// What the program was asked to do by its name, its arguments and its environment.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/settings.h"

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
  std::optional<std::string> start_place;  // DIR (as if started there) or FILE (the menu file)
  bool restricted = false;                 // kiosk use: no way to a shell around the menu
  std::string problem;                     // for kBadUsage: what was wrong
  std::optional<std::string> check_file;   // --check FILE (a file or a directory)
  std::optional<std::string> check_for;    // --check --for USER: the menus as USER sees them
  bool log = false;                   // a record of every run in the system log: --log, restricted
  bool mouse = false;                 // --mouse: clicks and the wheel while the menu waits
  bool no_colour = false;             // NO_COLOR: reverse and bold instead of colours
  Settings settings;                  // what the menu itself takes from the environment and options
  std::vector<std::string> warnings;  // settings that were not taken, and why
};

// arguments[0] is the program's name as started; restricted_variable is the value of
// DORVALIS_RESTRICTED (null when unset).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* restricted_variable = nullptr);

// The settings that the environment gives (NO_COLOR, DORVALIS_COLORS, TMOUT, DORVALIS_LOG,
// DORVALIS_MOUSE, DORVALIS_SCREEN_READER, DORVALIS_QUIET_STATUS), added to what the options asked
// for; a bad value is named in warnings and the default kept. variable gives a variable's value,
// null when it is unset.
void ReadEnvironment(CommandLine& line, const std::function<const char*(const char*)>& variable);

// TMOUT as bash reads it: a number of seconds (leading blanks, a sign, digits, anything
// after them ignored); 0 when it is not positive.
int IdleSecondsOf(const char* tmout);

// The usage, for --help and for a bad command line; system_folder is the folder of menu
// files for every user, the last place looked in.
std::string UsageText(const std::string& system_folder);

}  // namespace dorvalis

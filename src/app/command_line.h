#pragma once
// What the program was asked to do by its name, its arguments and its environment.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/settings.h"
#include "terminal/terminal_options.h"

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
  // --check --as PATH CANDIDATE: CANDIDATE (in check_file) judged as if it stood at PATH.
  std::optional<std::string> check_as;
  bool log = false;        // a record of every run in the system log: --log, restricted
  bool mouse = false;      // --mouse: clicks and the wheel while the menu waits
  bool no_colour = false;  // NO_COLOR: reverse and bold instead of colours
  Settings settings;       // what the menu itself takes from the environment and options
  // What the environment says of the real world that the menu runs in.
  std::string terminal_type;  // TERM
  bool utf8 = false;          // the locale's name says UTF-8 (LC_ALL, else LC_CTYPE, else LANG)
  std::chrono::milliseconds escape_delay{25};  // ESCDELAY, 0-10,000 ms
  std::string log_socket;   // DORVALIS_LOG_SOCKET: the syslog form alone to it; empty: the journal
  std::string config_home;  // XDG_CONFIG_HOME, empty when unset
  std::string home;         // HOME, empty when unset
  std::string comspec;      // COMSPEC, empty when unset
  std::string shell;        // SHELL, empty when unset
  std::optional<std::string> path;  // PATH
  std::string login_name;           // LOGNAME, else USER: for the records when the user id has none
  std::string ssh_client;  // the client's address, the first word of SSH_CONNECTION or SSH_CLIENT
  std::vector<std::string> warnings;  // settings that were not taken, and why
};

// arguments[0] is the program's name as started; restricted_variable is the value of
// DORVALIS_RESTRICTED (null when unset).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* restricted_variable = nullptr);

// The settings that the environment gives (NO_COLOR, DORVALIS_COLORS, TMOUT, DORVALIS_LOG,
// DORVALIS_MOUSE, DORVALIS_SCREEN_READER, DORVALIS_QUIET_STATUS, DORVALIS_LOG_SOCKET,
// ESCDELAY, TERM, the locale's LC_ALL, LC_CTYPE and LANG, XDG_CONFIG_HOME, HOME, COMSPEC,
// SHELL, PATH, LOGNAME, USER, SSH_CONNECTION and SSH_CLIENT), added to what the options
// asked for; a bad value is named in warnings and the default kept.
// variable gives a variable's value, null when it is unset.
void ReadEnvironment(CommandLine& line, const std::function<const char*(const char*)>& variable);

// The one place where the program's arguments and its environment are read: the command
// line (with DORVALIS_RESTRICTED), then the environment's settings.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                            const std::function<const char*(const char*)>& variable);

// How the real console is to use the terminal, from what the command line and the
// environment asked.
TerminalOptions TerminalOptionsOf(const CommandLine& line);

// Whether the locale that the environment names is UTF-8: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty says "UTF-8" or "utf8" in any case. Read from the name, as
// tmux does: loading the locale would cost a sixth of the program's memory.
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

// TMOUT as bash reads it: a number of seconds (leading blanks, a sign, digits, anything
// after them ignored); 0 when it is not positive.
int IdleSecondsOf(const char* tmout);

// The usage, for --help and for a bad command line; system_folder is the folder of menu
// files for every user, the last place looked in.
std::string UsageText(const std::string& system_folder);

}  // namespace dorvalis

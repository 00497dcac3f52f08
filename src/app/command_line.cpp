#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace dorvalis {

namespace {

// Starts from a fresh record, so whatever the earlier arguments had set is dropped and only action
// and problem carry meaning.
CommandLine BadUsage(std::string problem) {
  CommandLine line;
  line.action = StartAction::kBadUsage;
  line.problem = std::move(problem);
  return line;
}

// Started as rdorvalis (a link), also as a login shell ("-rdorvalis"), as rbash is.
bool StartedAsRestricted(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  std::string_view name = arguments[0];
  // The path goes before the dash, so "/usr/bin/rdorvalis" and "-rdorvalis" both come down to the
  // bare name.
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  if (name.starts_with('-')) name.remove_prefix(1);
  return name == "rdorvalis";
}

// The setting fails safe: only a value that plainly says no leaves the mode off, so that a
// misspelt "yes" never gives a kiosk the normal mode.
bool SettingTurnsOn(const char* value) {
  if (!value || !*value) return false;
  std::string lower;
  // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which its
  // behaviour is undefined.
  for (const char* c = value; *c; ++c)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return lower != "0" && lower != "no" && lower != "false" && lower != "off";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* restricted_variable) {
  CommandLine line;
  line.restricted = StartedAsRestricted(arguments) || SettingTurnsOn(restricted_variable);
  std::vector<std::string> operands;
  bool options_ended = false;
  bool check = false;
  std::optional<std::string> check_for;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.empty() || argument[0] != '-' || argument == "-") {
      operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      line.action = StartAction::kShowHelp;
    } else if (argument == "--version") {
      if (line.action != StartAction::kShowHelp) line.action = StartAction::kShowVersion;
    } else if (argument == "-r" || argument == "--restricted") {
      line.restricted = true;
    } else if (argument == "--log") {
      line.log = true;
    } else if (argument == "--mouse") {
      line.mouse = true;
    } else if (argument == "--screen-reader") {
      line.settings.screen_reader = true;
    } else if (argument == "--quiet-status") {
      line.settings.quiet_status = true;
    } else if (argument == "--check" || argument.starts_with("--check=")) {
      check = true;
      if (argument.size() > 7) operands.push_back(argument.substr(8));
    } else if (argument == "--for" || argument.starts_with("--for=")) {
      if (argument.size() > 5) {
        check_for = argument.substr(6);
      } else if (i + 1 < arguments.size()) {
        check_for = arguments[++i];
      } else {
        return BadUsage("--for needs an account's name");
      }
    } else if (argument == "--as" || argument.starts_with("--as=")) {
      if (argument.size() > 4)
        line.check_as = argument.substr(5);
      else if (i + 1 < arguments.size())
        line.check_as = arguments[++i];
      else
        return BadUsage("--as needs the PATH the file to check would stand at");
    } else if (argument == "-c") {
      // A remote command (ssh host cmd) or a program's shell escape asking this shell to
      // run it: a menu runs only its own items.
      line.action = StartAction::kRefuseCommand;
      return line;
    } else {
      return BadUsage("unknown option " + argument);
    }
  }
  if (line.restricted) line.log = true;
  if (line.action != StartAction::kRunMenu) return line;
  if (line.check_as && !check) return BadUsage("--as belongs with --check");
  if (line.check_as && operands.size() != 1)
    return BadUsage("--check --as PATH takes the one file to judge as if it stood at PATH");
  if (check) {
    if (operands.size() > 1) return BadUsage("more than one file to check given");
    if (check_for && check_for->empty()) return BadUsage("--for needs an account's name");
    line.action = StartAction::kCheckMenuFile;
    if (!operands.empty()) line.check_file = operands[0];
    line.check_for = std::move(check_for);
    return line;
  }
  if (check_for) return BadUsage("--for is an option of --check");
  if (operands.size() > 1) return BadUsage("more than one directory given");
  if (!operands.empty()) line.start_place = operands[0];
  return line;
}

namespace {

bool IsOne(const char* value) {
  return value && std::string_view(value) == "1";
}

// "FORE,BACK,ACCENT", each 0-15.
std::optional<Colours> ColoursOf(std::string_view text) {
  int values[3];
  for (int i = 0; i < 3; ++i) {
    // The third number takes all the remaining text, so a fourth field is not cut off unnoticed:
    // "1,2,3,4" leaves "3,4", where from_chars stops at the comma and the text is rejected.
    std::size_t end = i < 2 ? text.find(',') : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view number = text.substr(0, end);
    // from_chars skips no blanks and takes no plus sign, so "14, 1,12" is rejected. It does accept
    // a minus sign, hence the test below for values under 0.
    auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), values[i]);
    if (number.empty() || error != std::errc() || rest != number.data() + number.size() ||
        values[i] < 0 || values[i] > 15)
      return std::nullopt;
    // Steps over the comma too: "14,1,12" becomes "1,12" and then "12".
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  return Colours{values[0], values[1], values[2]};
}

// ESCDELAY in milliseconds, as curses programs honour it; 25 otherwise.
std::chrono::milliseconds EscapeDelayOf(const char* text) {
  if (text && *text) {
    char* end = nullptr;
    long ms = std::strtol(text, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 10000) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(25);
}

std::string ValueOf(const char* text) {
  return text ? text : "";
}

std::string FirstWordOf(const char* text) {
  std::string_view view = text ? text : "";
  return std::string(view.substr(0, view.find(' ')));
}

}  // namespace

// "  +90s" gives 90, while "-5", "abc" and an unset variable all give 0.
int IdleSecondsOf(const char* tmout) {
  if (!tmout) return 0;
  const char* c = tmout;
  while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
  bool negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  long seconds = 0;
  // The cap is applied at each digit, not after the loop, so a very long number stays at
  // kMaxIdleSeconds instead of growing until it overflows.
  for (; *c >= '0' && *c <= '9'; ++c)
    seconds = std::min(seconds * 10 + (*c - '0'), kMaxIdleSeconds);
  return negative ? 0 : static_cast<int>(seconds);
}

namespace {

// What the menu shows and how: the options' variables, the colours, TMOUT.
void ReadMenuSettings(CommandLine& line, const std::function<const char*(const char*)>& variable) {
  if (IsOne(variable("DORVALIS_LOG"))) line.log = true;
  if (IsOne(variable("DORVALIS_MOUSE"))) line.mouse = true;
  if (IsOne(variable("DORVALIS_SCREEN_READER"))) line.settings.screen_reader = true;
  if (IsOne(variable("DORVALIS_QUIET_STATUS"))) line.settings.quiet_status = true;
  const char* no_colour = variable("NO_COLOR");
  line.no_colour = no_colour && *no_colour;
  // Without colours the screen's colours are the default ones, which show as attributes.
  if (const char* colours = variable("DORVALIS_COLORS"); colours && !line.no_colour) {
    if (std::optional<Colours> chosen = ColoursOf(colours))
      line.settings.colours = *chosen;
    else
      line.warnings.push_back("DORVALIS_COLORS=" + std::string(colours) +
                              " is not FORE,BACK,ACCENT in numbers 0-15; the defaults 14,1,12 "
                              "are used");
  }
  line.settings.idle_seconds = IdleSecondsOf(variable("TMOUT"));
}

// What the real world is: the terminal, the locale, the files, the interpreter, the log.
void ReadSystemSettings(CommandLine& line,
                        const std::function<const char*(const char*)>& variable) {
  line.terminal_type = ValueOf(variable("TERM"));
  line.utf8 = LocaleIsUtf8(variable("LC_ALL"), variable("LC_CTYPE"), variable("LANG"));
  line.escape_delay = EscapeDelayOf(variable("ESCDELAY"));
  line.log_socket = ValueOf(variable("DORVALIS_LOG_SOCKET"));
  line.config_home = ValueOf(variable("XDG_CONFIG_HOME"));
  line.home = ValueOf(variable("HOME"));
  line.comspec = ValueOf(variable("COMSPEC"));
  line.shell = ValueOf(variable("SHELL"));
  if (const char* path = variable("PATH")) line.path = path;
  line.login_name = ValueOf(variable("LOGNAME"));
  if (line.login_name.empty()) line.login_name = ValueOf(variable("USER"));
  line.ssh_client = FirstWordOf(variable("SSH_CONNECTION"));
  if (line.ssh_client.empty()) line.ssh_client = FirstWordOf(variable("SSH_CLIENT"));
}

}  // namespace

void ReadEnvironment(CommandLine& line, const std::function<const char*(const char*)>& variable) {
  ReadMenuSettings(line, variable);
  ReadSystemSettings(line, variable);
}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments,
                            const std::function<const char*(const char*)>& variable) {
  CommandLine line = ParseCommandLine(arguments, variable("DORVALIS_RESTRICTED"));
  ReadEnvironment(line, variable);
  return line;
}

TerminalOptions TerminalOptionsOf(const CommandLine& line) {
  return {.type = line.terminal_type,
          .utf8 = line.utf8,
          .no_colour = line.no_colour,
          .show_cursor = line.settings.screen_reader,
          .menu_redraws = line.settings.screen_reader,
          .mouse = line.mouse,
          .idle_watch = line.settings.idle_seconds > 0,
          .quiet_status = StatusLineIsQuiet(line.settings),
          .escape_delay = line.escape_delay,
          .interpreter = {.comspec = line.comspec, .shell = line.shell, .path = line.path}};
}

bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* candidate : {lc_all, lc_ctype, lang}) {
    if (candidate && *candidate) {
      name = candidate;
      break;
    }
  }
  if (!name) return false;
  std::string lower;
  for (const char* c = name; *c; ++c)
    if (*c != '-') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return lower.find("utf8") != std::string::npos;
}

std::string UsageText(const std::string& system_folder) {
  return "Usage: dorvalis [OPTION]... [DIR | FILE]\n"
         "       dorvalis --check [--for USER] [FILE | DIR]\n"
         "       dorvalis --check --as PATH CANDIDATE\n"
         "Shows the menus of a menu file and runs the chosen item's command in the current\n"
         "directory (in DIR, as if started there). The menu file is FILE, or else\n"
         "dorvalis.dat, in any letter case, in the first of: the current directory,\n"
         "$XDG_CONFIG_HOME/dorvalis (~/.config/dorvalis when unset), " +
         system_folder +
         ".\n"
         "More menu files may stand in the folder dorvalis.d beside the menu file: the\n"
         "files named *.dat there are read after it, in byte order of their names; a menu\n"
         "line that names a menu already read adds its items to that menu.\n"
         "With a screen reader or a braille display, use --screen-reader: the normal mode\n"
         "keeps the cursor hidden on the status line, where a reader never says the\n"
         "selection.\n"
         "\n"
         "  -r, --restricted  no way to a shell that the menu does not offer (also when\n"
         "                    started as rdorvalis or with DORVALIS_RESTRICTED set,\n"
         "                    unless to 0, no, false or off)\n"
         "      --check [FILE]\n"
         "                    read FILE, the menu file of DIR, or without either the one\n"
         "                    the menu would read, with its drop-in files, as the menu\n"
         "                    would; list each menu with the files its items come from\n"
         "                    and name the file and line of each finding; status 1 when\n"
         "                    data would be lost or the menu would end; restricted, also\n"
         "                    by the restricted mode's rule for menu files\n"
         "      --as PATH     with --check CANDIDATE: judge CANDIDATE as if it stood at\n"
         "                    PATH (the menu file, or a drop-in file in dorvalis.d), with\n"
         "                    the other files as they are, before it is put in place\n"
         "                    (Ansible's validate, Puppet's validate_cmd, Salt's check_cmd)\n"
         "      --for USER    with --check: the menus as the account USER would see them\n"
         "                    on this host, by the #@only lines of the file\n"
         "      --log         a record of every run in the system log, as journal fields\n"
         "                    where the journal runs (also with DORVALIS_LOG=1; always in\n"
         "                    the restricted mode)\n"
         "      --screen-reader\n"
         "                    the cursor on the selected item, each key heard as what it\n"
         "                    selected (also with DORVALIS_SCREEN_READER=1); the status\n"
         "                    line written with the whole screen alone\n"
         "      --quiet-status\n"
         "                    the date, time and free memory written only with the whole\n"
         "                    screen (start, after a key or an item), nothing written\n"
         "                    while the menu waits: for recorded sessions (also with\n"
         "                    DORVALIS_QUIET_STATUS=1)\n"
         "      --mouse       a click selects an item or opens a menu, a click on the\n"
         "                    selected item runs it, the wheel moves (also with\n"
         "                    DORVALIS_MOUSE=1; Shift and the mouse select text then)\n"
         "  -h, --help        show this help and exit\n"
         "      --version     show the version and exit\n"
         "\n"
         "Settings in the environment: NO_COLOR (any value) shows no colour;\n"
         "DORVALIS_COLORS=FORE,BACK,ACCENT (0-15, default 14,1,12) sets the colours;\n"
         "TMOUT=SECONDS ends the session after that long without a key, at any wait.\n"
         "\n"
         "The manual: man dorvalis.\n";
}

}  // namespace dorvalis

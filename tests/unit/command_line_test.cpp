#include "app/command_line.h"

#include <gtest/gtest.h>

#include <map>

namespace dorvalis {
namespace {

TEST(CommandLine, ActionsAndDirectory) {
  struct Case {
    std::vector<std::string> arguments;
    StartAction action;
    std::optional<std::string> start_place = std::nullopt;
    std::optional<std::string> check_file = std::nullopt;
    std::optional<std::string> check_for = std::nullopt;
    std::optional<std::string> check_as = std::nullopt;
  } cases[] = {
      {.arguments = {"dorvalis"}, .action = StartAction::kRunMenu},
      {.arguments = {}, .action = StartAction::kRunMenu},
      {.arguments = {"dorvalis", "/srv/menus"},
       .action = StartAction::kRunMenu,
       .start_place = "/srv/menus"},
      {.arguments = {"dorvalis", "--", "-odd-dir"},
       .action = StartAction::kRunMenu,
       .start_place = "-odd-dir"},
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
      {.arguments = {"dorvalis", "--check", "--for", "alice", "menu.dat"},
       .action = StartAction::kCheckMenuFile,
       .check_file = "menu.dat",
       .check_for = "alice"},
      {.arguments = {"dorvalis", "--for=bob", "--check"},
       .action = StartAction::kCheckMenuFile,
       .check_for = "bob"},
      {.arguments = {"dorvalis", "--check", "--for"}, .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "--check", "--for="}, .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "--for", "alice"}, .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "--check", "--as", "/etc/dorvalis/dorvalis.d/50.dat", "/tmp/x"},
       .action = StartAction::kCheckMenuFile,
       .check_file = "/tmp/x",
       .check_as = "/etc/dorvalis/dorvalis.d/50.dat"},
      {.arguments = {"dorvalis", "--as=/etc/dorvalis/dorvalis.dat", "--check", "x"},
       .action = StartAction::kCheckMenuFile,
       .check_file = "x",
       .check_as = "/etc/dorvalis/dorvalis.dat"},
      {.arguments = {"dorvalis", "--check", "--as", "/etc/dorvalis/dorvalis.dat"},
       .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "--check", "x", "--as"}, .action = StartAction::kBadUsage},
      {.arguments = {"dorvalis", "--as", "p", "x"}, .action = StartAction::kBadUsage},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.start_place, c.start_place) << shown;
    EXPECT_EQ(line.check_file, c.check_file) << shown;
    EXPECT_EQ(line.check_for, c.check_for) << shown;
    EXPECT_EQ(line.check_as, c.check_as) << shown;
    EXPECT_EQ(line.action == StartAction::kBadUsage, !line.problem.empty()) << shown;
  }
}

// Restricted by an option, by the name it was started under (also as a login shell) or by
// DORVALIS_RESTRICTED, which fails safe: any value but empty, 0, no, false or off (any case)
// turns the mode on.
TEST(CommandLine, RestrictedMode) {
  // Of the program's name only the last part of the path counts, and it must match whole:
  // /usr/local/bin/rdorvalis turns the mode on, /opt/rdorvalis/bin/dorvalis and rdorvalis2 do not.
  // The value " 0" is not trimmed, so it is not the 0 that leaves the mode off.
  struct Case {
    std::vector<std::string> arguments;
    // nullptr is a variable that is not set, "" one that is set to nothing.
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
      {{"dorvalis"}, "yes", true},
      {{"dorvalis"}, "true", true},
      {{"dorvalis"}, "ON", true},
      {{"dorvalis"}, "2", true},
      {{"dorvalis"}, " 0", true},
      {{"dorvalis"}, "nein", true},
      {{"dorvalis"}, "No", false},
      {{"dorvalis"}, "FALSE", false},
      {{"dorvalis"}, "off", false},
      {{"dorvalis"}, "Off", false},
      {{"rdorvalis"}, "0", true},  // the setting never turns off what the name turns on
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments, c.variable);
    // A null pointer must not be appended to a std::string, so an unset variable gives an empty
    // label.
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

using Environment = std::map<std::string, std::string>;

// Parses the arguments, then lets ReadEnvironment complete the same line. A name that the map
// lacks gives nullptr, as getenv does for an unset variable, so the outcome does not depend on the
// environment the tests are run in.
CommandLine WithEnvironment(std::vector<std::string> arguments, const Environment& environment) {
  CommandLine line = ParseCommandLine(arguments);
  ReadEnvironment(line, [&](const char* name) -> const char* {
    auto found = environment.find(name);
    // The pointer leads into the map's own string, which the caller keeps alive during the call; a
    // local copy would be gone before ReadEnvironment could read it.
    return found == environment.end() ? nullptr : found->second.c_str();
  });
  return line;
}

// Each setting by its option or by its variable set to 1; the run records also in the
// restricted mode, where they cannot be turned off.
TEST(CommandLine, DeploymentSettings) {
  struct Case {
    std::vector<std::string> arguments;
    Environment environment;
    std::string on;  // the settings that are on: "log", "mouse", "reader", "quiet", "plain"
  } cases[] = {
      {{"dorvalis"}, {}, ""},
      {{"dorvalis", "--log"}, {}, "log"},
      {{"dorvalis"}, {{"DORVALIS_LOG", "1"}}, "log"},
      {{"dorvalis"}, {{"DORVALIS_LOG", "yes"}}, ""},
      {{"dorvalis", "-r"}, {}, "log"},
      {{"rdorvalis"}, {{"DORVALIS_LOG", "0"}}, "log"},
      {{"dorvalis"}, {{"DORVALIS_MOUSE", "1"}}, "mouse"},
      {{"dorvalis", "--mouse"}, {}, "mouse"},
      {{"dorvalis"}, {{"DORVALIS_SCREEN_READER", "1"}}, "reader"},
      {{"dorvalis", "--screen-reader", "/srv"}, {}, "reader"},
      {{"dorvalis", "--quiet-status"}, {}, "quiet"},
      {{"dorvalis"}, {{"DORVALIS_QUIET_STATUS", "1"}}, "quiet"},
      {{"dorvalis"}, {{"DORVALIS_QUIET_STATUS", "0"}}, ""},
      {{"dorvalis"}, {{"NO_COLOR", "1"}}, "plain"},
      {{"dorvalis"}, {{"NO_COLOR", "0"}}, "plain"},  // any value but the empty one
      {{"dorvalis"}, {{"NO_COLOR", ""}}, ""},
      {{"dorvalis", "--log"}, {{"NO_COLOR", "x"}, {"DORVALIS_MOUSE", "1"}}, "log mouse plain"},
  };
  for (const Case& c : cases) {
    const CommandLine line = WithEnvironment(c.arguments, c.environment);
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    for (const std::string& argument : c.arguments) shown += argument + " ";
    EXPECT_EQ(line.action, StartAction::kRunMenu) << shown;
    auto on = [&](const char* name) { return c.on.find(name) != std::string::npos; };
    EXPECT_EQ(line.log, on("log")) << shown;
    EXPECT_EQ(line.mouse, on("mouse")) << shown;
    EXPECT_EQ(line.settings.screen_reader, on("reader")) << shown;
    EXPECT_EQ(line.settings.quiet_status, on("quiet")) << shown;
    EXPECT_EQ(line.no_colour, on("plain")) << shown;
    EXPECT_TRUE(line.warnings.empty()) << shown;
  }
}

// The value is taken whole or not at all: 16,1,12 fails by its first number, as 15 is the highest
// accepted there, and a missing number, a fourth one or a blank after a comma spoils the rest too.
TEST(CommandLine, ColoursFromTheEnvironment) {
  struct Case {
    const char* value;
    std::optional<Colours> colours;  // none: a bad value, the defaults kept
  } cases[] = {
      {"15,0,11", Colours{15, 0, 11}},
      {"0,0,0", Colours{0, 0, 0}},
      {"14,1,12", Colours{14, 1, 12}},
      {"16,1,12", std::nullopt},
      {"14,1", std::nullopt},
      {"14,1,12,3", std::nullopt},
      {"-1,1,12", std::nullopt},
      {"a,b,c", std::nullopt},
      {"14, 1,12", std::nullopt},
      {"", std::nullopt},
      {",,", std::nullopt},
  };
  for (const Case& c : cases) {
    const CommandLine line = WithEnvironment({"dorvalis"}, {{"DORVALIS_COLORS", c.value}});
    // For a bad value this expects the default Colours, so no number of a half-read one may stay
    // behind.
    EXPECT_EQ(line.settings.colours, c.colours.value_or(Colours{})) << c.value;
    // An ASSERT, since the check below indexes warnings[0], which does not exist if the list is
    // empty. A bad value gives exactly one warning, however many of its parts are wrong.
    ASSERT_EQ(line.warnings.size(), c.colours ? 0u : 1u) << c.value;
    if (!c.colours) {
      EXPECT_NE(line.warnings[0].find(c.value), std::string::npos) << c.value;
    }
  }
  // NO_COLOR sends no colour, whatever colours are chosen.
  const CommandLine plain =
      WithEnvironment({"dorvalis"}, {{"DORVALIS_COLORS", "15,0,11"}, {"NO_COLOR", "1"}});
  EXPECT_TRUE(plain.no_colour);
  // 15,0,11 is a good value by the table above, yet the settings must hold the defaults when
  // NO_COLOR is set.
  EXPECT_EQ(plain.settings.colours, Colours{});
}

// bash takes TMOUT's leading number and nothing after it.
TEST(CommandLine, IdleSecondsAsBashReadsTmout) {
  struct Case {
    const char* value;
    // 0 is the result for unset, empty, abc and -5 alike. Leading blanks and a plus sign are
    // skipped, reading stops at the first character that is no digit (1.5 gives 1), and
    // 99999999999 is held at the largest 32-bit int instead of wrapping round.
    int seconds;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"2", 2},
      {"  30", 30},
      {"+5", 5},
      {"-5", 0},
      {"0", 0},
      {"abc", 0},
      {"12abc", 12},
      {"1.5", 1},
      {"99999999999", 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IdleSecondsOf(c.value), c.seconds) << (c.value ? c.value : "unset");
  }
  // The table calls IdleSecondsOf directly; this shows that ReadEnvironment carries TMOUT through
  // to the settings.
  EXPECT_EQ(WithEnvironment({"dorvalis"}, {{"TMOUT", "600"}}).settings.idle_seconds, 600);
}

// What the terminal and the records are given comes from the environment read here, and
// nowhere else: ESCDELAY as curses reads it (a whole number of 0-10,000 ms, else 25).
TEST(CommandLine, TheRealWorldsSettingsFromTheEnvironment) {
  struct Case {
    Environment environment;
    int escape_delay_ms;
    std::string log_socket;
  } cases[] = {
      {{}, 25, ""},
      {{{"ESCDELAY", ""}}, 25, ""},
      {{{"ESCDELAY", "0"}}, 0, ""},
      {{{"ESCDELAY", "100"}}, 100, ""},
      {{{"ESCDELAY", " 7"}}, 7, ""},  // strtol's leading blanks
      {{{"ESCDELAY", "10000"}}, 10000, ""},
      {{{"ESCDELAY", "10001"}}, 25, ""},
      {{{"ESCDELAY", "-1"}}, 25, ""},
      {{{"ESCDELAY", "5ms"}}, 25, ""},
      {{{"ESCDELAY", "x"}}, 25, ""},
      {{{"DORVALIS_LOG_SOCKET", ""}}, 25, ""},
      {{{"DORVALIS_LOG_SOCKET", "/run/log"}, {"ESCDELAY", "50"}}, 50, "/run/log"},
  };
  for (const Case& c : cases) {
    const CommandLine line = WithEnvironment({"dorvalis"}, c.environment);
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    EXPECT_EQ(TerminalOptionsOf(line).escape_delay.count(), c.escape_delay_ms) << shown;
    EXPECT_EQ(line.log_socket, c.log_socket) << shown;
    EXPECT_TRUE(line.warnings.empty()) << shown;
  }
}

// The terminal is told what the options and the environment asked for, and nothing else.
TEST(CommandLine, TerminalOptionsOfTheCommandLine) {
  const TerminalOptions plain = TerminalOptionsOf(WithEnvironment({"dorvalis"}, {}));
  EXPECT_EQ(plain.type, "");
  EXPECT_FALSE(plain.utf8 || plain.no_colour || plain.show_cursor || plain.menu_redraws ||
               plain.mouse || plain.idle_watch || plain.quiet_status);
  const TerminalOptions all = TerminalOptionsOf(
      WithEnvironment({"dorvalis", "--mouse", "--screen-reader"}, {{"TERM", "xterm-256color"},
                                                                   {"LC_CTYPE", "C.UTF-8"},
                                                                   {"LANG", "C"},
                                                                   {"NO_COLOR", "1"},
                                                                   {"TMOUT", "30"}}));
  EXPECT_EQ(all.type, "xterm-256color");
  EXPECT_TRUE(all.utf8);
  EXPECT_TRUE(all.no_colour);
  EXPECT_TRUE(all.show_cursor);
  EXPECT_TRUE(all.menu_redraws);
  EXPECT_TRUE(all.mouse);
  EXPECT_TRUE(all.idle_watch);
  EXPECT_TRUE(all.quiet_status);  // the screen reader's status line is quiet
  EXPECT_TRUE(TerminalOptionsOf(WithEnvironment({"dorvalis"}, {{"DORVALIS_QUIET_STATUS", "1"}}))
                  .quiet_status);
  EXPECT_TRUE(TerminalOptionsOf(WithEnvironment({"dorvalis"}, {{"DORVALIS_MOUSE", "1"}})).mouse);
  EXPECT_FALSE(TerminalOptionsOf(WithEnvironment({"dorvalis"}, {{"TMOUT", "-5"}})).idle_watch);
}

// The records' user and SSH client, and what chooses the command interpreter: the first of
// two variables that is set and not empty; PATH set but empty is not PATH unset.
TEST(CommandLine, TheSessionsAndTheInterpretersVariables) {
  struct Case {
    Environment environment;
    std::string login_name, ssh_client;
    std::optional<std::string> path;
  } cases[] = {
      {{}, "", "", std::nullopt},
      {{{"LOGNAME", "bob"}, {"USER", "ann"}}, "bob", "", std::nullopt},
      {{{"LOGNAME", ""}, {"USER", "ann"}}, "ann", "", std::nullopt},
      {{{"SSH_CONNECTION", "10.1.2.3 5000 10.0.0.1 22"}, {"SSH_CLIENT", "10.9.9.9 6000 22"}},
       "",
       "10.1.2.3",
       std::nullopt},
      {{{"SSH_CONNECTION", ""}, {"SSH_CLIENT", "10.9.9.9 6000 22"}}, "", "10.9.9.9", std::nullopt},
      {{{"SSH_CLIENT", "::1"}}, "", "::1", std::nullopt},
      {{{"PATH", ""}}, "", "", ""},
      {{{"PATH", "/bin:/usr/bin"}}, "", "", "/bin:/usr/bin"},
  };
  for (const Case& c : cases) {
    const CommandLine line = WithEnvironment({"dorvalis"}, c.environment);
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    EXPECT_EQ(line.login_name, c.login_name) << shown;
    EXPECT_EQ(line.ssh_client, c.ssh_client) << shown;
    EXPECT_EQ(TerminalOptionsOf(line).interpreter.path, c.path) << shown;
  }
  const InterpreterChoice choice =
      TerminalOptionsOf(WithEnvironment({"dorvalis"}, {{"COMSPEC", "/usr/bin/logged-sh"},
                                                       {"SHELL", "/bin/bash"}}))
          .interpreter;
  EXPECT_EQ(choice.comspec, "/usr/bin/logged-sh");
  EXPECT_EQ(choice.shell, "/bin/bash");
}

// ReadCommandLine takes DORVALIS_RESTRICTED from the same environment as the settings.
TEST(CommandLine, ReadCommandLineReadsArgumentsAndEnvironmentTogether) {
  auto read = [](std::vector<std::string> arguments, const Environment& environment) {
    return ReadCommandLine(arguments, [&](const char* name) -> const char* {
      auto found = environment.find(name);
      return found == environment.end() ? nullptr : found->second.c_str();
    });
  };
  const CommandLine kiosk = read({"dorvalis", "/srv"}, {{"DORVALIS_RESTRICTED", "yes"},
                                                        {"XDG_CONFIG_HOME", "/etc/xdg"},
                                                        {"HOME", "/home/ann"},
                                                        {"DORVALIS_COLORS", "1,2"}});
  EXPECT_TRUE(kiosk.restricted);
  EXPECT_TRUE(kiosk.log);
  EXPECT_EQ(kiosk.start_place, "/srv");
  EXPECT_EQ(kiosk.config_home, "/etc/xdg");
  EXPECT_EQ(kiosk.home, "/home/ann");
  EXPECT_EQ(kiosk.warnings.size(), 1u);
  const CommandLine normal = read({"dorvalis"}, {{"DORVALIS_RESTRICTED", "off"}});
  EXPECT_FALSE(normal.restricted);
  EXPECT_FALSE(normal.log);
  EXPECT_EQ(normal.config_home, "");
  EXPECT_EQ(normal.home, "");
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

#include "app/command_line.h"

#include <string_view>

namespace dorvalis {

namespace {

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
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  if (name.starts_with('-')) name.remove_prefix(1);
  return name == "rdorvalis";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* restricted_variable) {
  CommandLine line;
  line.restricted = StartedAsRestricted(arguments) ||
                    (restricted_variable && std::string_view(restricted_variable) == "1");
  std::vector<std::string> operands;
  bool options_ended = false;
  bool check = false;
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
    } else if (argument == "--check" || argument.starts_with("--check=")) {
      check = true;
      if (argument.size() > 7) operands.push_back(argument.substr(8));
    } else if (argument == "-c") {
      // A remote command (ssh host cmd) or a program's shell escape asking this shell to
      // run it: a menu runs only its own items.
      line.action = StartAction::kRefuseCommand;
      return line;
    } else {
      return BadUsage("unknown option " + argument);
    }
  }
  if (line.action != StartAction::kRunMenu) return line;
  if (check) {
    if (operands.size() > 1) return BadUsage("more than one file to check given");
    line.action = StartAction::kCheckMenuFile;
    if (!operands.empty()) line.check_file = operands[0];
    return line;
  }
  if (operands.size() > 1) return BadUsage("more than one directory given");
  if (!operands.empty()) line.start_directory = operands[0];
  return line;
}

std::string UsageText() {
  return "Usage: dorvalis [OPTION]... [DIR]\n"
         "       dorvalis --check [FILE]\n"
         "Shows the menus of the menu file in DIR (default: the current directory) and runs\n"
         "the chosen item's command there.\n"
         "\n"
         "  -r, --restricted  no way to a shell that the menu does not offer (also when\n"
         "                    started as rdorvalis or with DORVALIS_RESTRICTED=1)\n"
         "      --check [FILE]\n"
         "                    read FILE, or the menu file of the directory FILE (default:\n"
         "                    the current one), as the menu would, and name the line of\n"
         "                    each finding; status 1 when data would be lost or the menu\n"
         "                    would end\n"
         "  -h, --help        show this help and exit\n"
         "      --version     show the version and exit\n";
}

}  // namespace dorvalis

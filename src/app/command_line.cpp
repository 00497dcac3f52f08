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

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> operands;
  bool options_ended = false;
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
  if (operands.size() > 1) return BadUsage("more than one directory given");
  if (!operands.empty()) line.start_directory = operands[0];
  return line;
}

std::string UsageText() {
  return "Usage: dorvalis [OPTION]... [DIR]\n"
         "Shows the menus of the menu file in DIR (default: the current directory) and runs\n"
         "the chosen item's command there.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n";
}

}  // namespace dorvalis

#include "listing/listing.h"

#include "screen/screen.h"
#include "text/text.h"

namespace dorvalis {

namespace {

std::string ItemLine(int item, std::string_view title) {
  return LastChars("  " + NumberText(item), 3) + " " + std::string(title);
}

// The printer notice as it fits on the prompt line (columns 1-78), the cause whole: our own
// words go first, ". Press a key." and then "Not printed: ". Only a cause that is too long even
// alone (the print system's own words) loses words from its middle, so that what failed and
// why stay in view.
std::string PrinterNotice(const std::string& cause) {
  const std::string before = "Not printed: ";
  // The cause ends with a full stop, its own when the print system's words bring one.
  const std::string after = cause.ends_with('.') ? " Press a key." : ". Press a key.";
  const std::size_t room = kLastFrameColumn;
  for (const std::string& notice : {before + cause + after, before + cause, cause})
    if (notice.size() <= room) return notice;
  return before + ElideMiddle(cause, room - before.size() - after.size()) + after;
}

}  // namespace

void PrintListing(Program& program) {
  Console& console = program.console;
  const MenuTables& menus = program.menus;
  ClearPromptLine(program);
  console.TabTo(kNoticeColumn);
  console.PutText("PRINTING...");
  console.NewLine();
  console.PrinterText("File listing from Dorvalis.");
  console.PrinterNewLine();
  console.PrinterNewLine();
  for (int menu = 1; menu <= menus.MenuCount; ++menu) {
    console.PrinterNewLine();
    console.PrinterText(std::string(menus.MenuTitle[menu]) + ":");
    console.PrinterNewLine();
    for (int item = 1; item <= MaxItems && !menus.ItemTitle[menu][item].empty(); ++item) {
      console.PrinterText(ItemLine(item, menus.ItemTitle[menu][item]));
      console.PrinterNewLine();
    }
  }
  PrintOutcome outcome = console.PrinterFinishJob();
  if (!outcome.printed) ShowNotice(program, PrinterNotice(outcome.cause));
}

}  // namespace dorvalis

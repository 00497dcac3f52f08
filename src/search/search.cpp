#include "search/search.h"

#include <optional>

#include "screen/screen.h"
#include "text/cp437.h"
#include "text/text.h"

namespace dorvalis {

namespace {

bool TitleMatches(const Program& program, int menu, int item) {
  return FindText(UpperCaseCells(program.menus.ItemTitle[menu][item]), program.SearchText) != 0;
}

void Select(Program& program, int menu, int item) {
  program.CurrentMenu = menu;
  program.CurrentItem = item;
  // Keeps PageTop in step with the item: item 20 gives 16.
  program.PageTop = PageTopFor(item);
}

void ReportNotFound(Program& program) {
  Console& console = program.console;
  ClearPromptLine(program);
  console.TabTo(kNoticeColumn);
  console.PutText(">");
  console.PutText(program.SearchText);
  console.PutText("< not found.");
  // The key that ends the notice becomes the key to dispatch; the selection stays.
  program.KeyPressed = CharacterKey(console.WaitKey());
}

}  // namespace

void StartSearch(Program& program) {
  Console& console = program.console;
  ClearPromptLine(program);
  console.TabTo(kPromptColumn);
  std::optional<std::string> entry = console.ReadLine("Enter Search Parameter: ");
  if (!entry) {
    ClearLeftPrompt(program);  // the last search stands for N
    return;
  }
  // Titles are cells; the entry is the UTF-8 typed (ASCII alone in a C locale).
  program.SearchText = UpperCaseCells(Utf8ToCellsEitherCase(*entry));
  if (!program.SearchText.empty()) SearchNext(program);
}

void SearchNext(Program& program) {
  // Starts past the current item, so a repeat moves on; from item 60 it goes straight to the next
  // menu.
  for (int item = program.CurrentItem + 1; item <= MaxItems; ++item) {
    if (TitleMatches(program, program.CurrentMenu, item))
      return Select(program, program.CurrentMenu, item);
  }
  for (int menu = program.CurrentMenu + 1; menu <= program.menus.MenuCount; ++menu) {
    for (int item = 1; item <= MaxItems; ++item) {
      if (TitleMatches(program, menu, item)) return Select(program, menu, item);
    }
  }
  ReportNotFound(program);
}

}  // namespace dorvalis

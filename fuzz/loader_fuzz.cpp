// The menu loader on arbitrary bytes, delivered in reads of sizes the input chooses: no
// crash; the tables, the kind of file and the outcome are those of one whole read; and a
// successful load leaves tables of at most 12 menus of at most 60 items, titles of at most
// 74 cells, lines of at most 255 bytes, and each menu's titles in one run from item 1. The
// menu file check reads the same bytes without a crash, and reports the same as after one
// whole read. As a drop-in file after a menu file near the limits, the whole keeps to them,
// and the check of the whole finds an error where the load fails.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "menudata/menu_check.h"
#include "menudata/menudata.h"
#include "support/chopped_source.h"
#include "support/scripted_console.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckTables(const dorvalis::MenuTables& menus) {
  using dorvalis::MaxItems;
  Check(menus.MenuCount >= 0 && menus.MenuCount <= dorvalis::MaxMenus);
  for (int menu = 0; menu <= dorvalis::MaxMenus; ++menu) {
    Check(menus.MenuTitle[menu].size() <= 254);
    Check(menus.ItemTitle[menu][0].empty() && menus.ItemCommand[menu][0].empty());
    bool run_ended = false;
    for (int item = 1; item <= MaxItems; ++item) {
      std::string_view title = menus.ItemTitle[menu][item];
      Check(title.size() <= dorvalis::kMaxTitleLength);
      Check(menus.ItemCommand[menu][item].size() <= 255);
      if (title.empty()) run_ended = true;
      Check(!(run_ended && !title.empty()));
      if (menu > menus.MenuCount) Check(title.empty());
    }
  }
}

bool SameTables(const dorvalis::MenuTables& a, const dorvalis::MenuTables& b) {
  if (a.MenuCount != b.MenuCount) return false;
  for (int menu = 0; menu <= dorvalis::MaxMenus; ++menu) {
    if (a.MenuTitle[menu] != std::string_view(b.MenuTitle[menu])) return false;
    for (int item = 0; item <= dorvalis::MaxItems; ++item)
      if (a.ItemTitle[menu][item] != std::string_view(b.ItemTitle[menu][item]) ||
          a.ItemCommand[menu][item] != std::string_view(b.ItemCommand[menu][item]))
        return false;
  }
  return true;
}

// The tables and the failure's text (empty when the load succeeded).
std::string LoadChopped(const std::string& file, const std::vector<std::size_t>& sizes,
                        dorvalis::MenuTables& menus, dorvalis::TextFileKind& kind) {
  dorvalis::TextFileReader reader(std::make_unique<dorvalis::ChoppedSource>(file, sizes));
  std::string failure;
  try {
    dorvalis::MenuViewerLookup no_one;
    dorvalis::LoadMenuTables(reader, menus, "dorvalis.dat", no_one);
  } catch (const dorvalis::ConsoleFailure& e) {
    failure = e.what();
  }
  kind = reader.Kind();
  return failure;
}

// A menu file near the limits: 11 menus, the first of them with 58 items, so that a
// drop-in file soon passes them.
const std::string& MenuFileNearTheLimits() {
  static const std::string file = [] {
    std::string text;
    for (int menu = 1; menu <= 11; ++menu) {
      text += "-M" + std::to_string(menu) + "\n";
      for (int item = 1; item <= (menu == 1 ? 58 : 1); ++item) text += "T\nc\n";
    }
    return text;
  }();
  return file;
}

// The bytes as a drop-in file after that menu file: the whole keeps to the limits when it
// loads, and the check of the whole says error when it does not.
void CheckAsDropIn(const std::string& file) {
  dorvalis::ScriptedConsole console;
  console.files["dorvalis.dat"] = MenuFileNearTheLimits();
  console.files["dorvalis.d/a.dat"] = file;
  auto program = std::make_unique<dorvalis::Program>(console);
  bool loaded = true;
  try {
    dorvalis::LoadMenuData(*program);
  } catch (const dorvalis::ConsoleFailure&) {
    loaded = false;
  }
  if (loaded) CheckTables(program->menus);
  dorvalis::MenuFilesToCheck whole;
  whole.menu_file.source = std::make_unique<dorvalis::StringSource>(MenuFileNearTheLimits());
  whole.menu_file.name = "dorvalis.dat";
  dorvalis::FileToCheck drop_in;
  drop_in.source = std::make_unique<dorvalis::StringSource>(file);
  drop_in.name = "dorvalis.d/a.dat";
  whole.drop_ins.push_back(std::move(drop_in));
  const dorvalis::MenuFileCheck check = dorvalis::CheckMenuFiles(std::move(whole));
  if (!loaded) Check(check.status == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> sizes(provider.ConsumeIntegralInRange(1, 4));
  for (std::size_t& read_size : sizes) read_size = provider.ConsumeIntegralInRange(1, 300);
  const std::string file = provider.ConsumeRemainingBytesAsString();

  dorvalis::ScriptedConsole console;
  console.files["dorvalis.dat"] = file;
  auto program = std::make_unique<dorvalis::Program>(console);
  std::string failure;
  try {
    dorvalis::LoadMenuData(*program);
  } catch (const dorvalis::ConsoleFailure& e) {
    failure = e.what();
  }
  Check(program->CurrentMenu == 1 && program->CurrentItem == 1 && program->PageTop == 1);
  if (failure.empty()) CheckTables(program->menus);

  auto chopped = std::make_unique<dorvalis::MenuTables>();
  dorvalis::TextFileKind kind, whole_kind;
  Check(LoadChopped(file, sizes, *chopped, kind) == failure);
  Check(SameTables(*chopped, program->menus));
  auto whole = std::make_unique<dorvalis::MenuTables>();
  Check(LoadChopped(file, {file.size() + 1}, *whole, whole_kind) == failure);
  Check(SameTables(*whole, *chopped));
  Check(kind.line_ends == whole_kind.line_ends && kind.Utf8() == whole_kind.Utf8() &&
        kind.byte_order_mark == whole_kind.byte_order_mark);

  // The check reads the same: a file the program cannot load is an error there, and its
  // findings (line numbers, long lines, line feeds) are those of one whole read.
  dorvalis::MenuFileCheck check = dorvalis::CheckMenuFile(
      std::make_unique<dorvalis::ChoppedSource>(file, sizes), "dorvalis.dat");
  if (!failure.empty()) Check(check.status == 1);
  dorvalis::MenuFileCheck whole_check = dorvalis::CheckMenuFile(
      std::make_unique<dorvalis::ChoppedSource>(file, std::vector<std::size_t>{file.size() + 1}),
      "dorvalis.dat");
  Check(check.report == whole_check.report && check.status == whole_check.status);
  CheckAsDropIn(file);
  return 0;
}

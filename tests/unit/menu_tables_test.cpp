#include "state/menu_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace dorvalis {
namespace {

// Texts of every size up to a block and past it, set one after the other, stay as they were
// set: none runs into another across the blocks.
TEST(MenuTables, TextsKeepTheirBytesAcrossBlocks) {
  auto tables = std::make_unique<MenuTables>();
  auto text_for = [](int menu, int item) {
    // Sizes wrap after 255: menu 4 gives 255 bytes at item 11 and none at item 12. Item 30 has
    // 10000 instead.
    std::size_t size = item == 30 ? 10000 : static_cast<std::size_t>(menu * 61 + item) % 256;
    return std::string(size, static_cast<char>('A' + (menu + item) % 26));
  };
  for (int menu = 0; menu <= MaxMenus; ++menu)
    for (int item = 1; item <= MaxItems; ++item) {
      tables->Set(tables->ItemTitle[menu][item], text_for(menu, item));
      tables->Set(tables->ItemCommand[menu][item], text_for(menu, item) + "!");
    }
  // A second pass, so that damage done by a later Set is seen.
  for (int menu = 0; menu <= MaxMenus; ++menu)
    for (int item = 1; item <= MaxItems; ++item) {
      ASSERT_EQ(tables->ItemTitle[menu][item], text_for(menu, item)) << menu << " " << item;
      ASSERT_EQ(tables->ItemCommand[menu][item], text_for(menu, item) + "!");
    }
}

TEST(MenuTables, ASlotSetAgainChangesOnlyItself) {
  MenuTables tables;
  tables.Set(tables.MenuTitle[1], "Programs");
  tables.Set(tables.MenuTitle[2], "Tools");
  tables.Set(tables.MenuTitle[1], "Games");  // shorter: in place
  tables.Set(tables.MenuTitle[2], tables.MenuTitle[2].substr(0, 3));
  EXPECT_EQ(tables.MenuTitle[1], "Games");
  EXPECT_EQ(tables.MenuTitle[2], "Too");
  tables.Set(tables.MenuTitle[2], "Utilities and more");  // longer: new bytes
  tables.Set(tables.MenuTitle[1], "");
  EXPECT_EQ(tables.MenuTitle[1], "");
  EXPECT_EQ(tables.MenuTitle[2], "Utilities and more");
}

// A slot read before it is set again reads as its new text, in place or moved.
TEST(MenuTables, ASlotReadsAsItStandsNow) {
  MenuTables tables;
  const MenuText title = tables.ItemTitle[3][7];
  EXPECT_TRUE(title.empty());
  tables.Set(title, "Mail");
  EXPECT_EQ(title, "Mail");
  tables.Set(title, "Mail and news");
  tables.Set(title, title.substr(5));
  EXPECT_EQ(title, "and news");
  tables.Set(title, std::string(300, '-') + "Mail");  // its size takes more bytes
  tables.Set(title, title.substr(299));
  EXPECT_EQ(title, "-Mail");
  EXPECT_EQ(tables.ItemCommand[3][7], "");
}

TEST(MenuTables, ClearEmptiesEverySlot) {
  MenuTables tables;
  tables.MenuCount = 2;
  tables.Set(tables.MenuTitle[2], "Menu");
  // Lies beyond MenuCount, as the next slot lies in menu 0: Clear may not stop at the counted
  // menus.
  tables.Set(tables.ItemTitle[12][60], "Last");
  tables.Set(tables.ItemCommand[0][1], "cmd");
  tables.Clear();
  EXPECT_EQ(tables.MenuCount, 0);
  EXPECT_TRUE(tables.MenuTitle[2].empty());
  EXPECT_TRUE(tables.ItemTitle[12][60].empty());
  EXPECT_TRUE(tables.ItemCommand[0][1].empty());
  tables.Set(tables.ItemTitle[1][1], "Again");
  EXPECT_EQ(tables.ItemTitle[1][1], "Again");
}

}  // namespace
}  // namespace dorvalis

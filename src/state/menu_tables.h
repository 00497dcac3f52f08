#pragma once
#include <array>
#include <string>

namespace dorvalis {

inline constexpr int MaxMenus = 12;
inline constexpr int MaxItems = 60;
inline constexpr std::size_t MaxTitleLength = 74;

// The menus as the menu data file gives them. Menus count from 1 and items from 1; menu 0
// holds the items that stand before the first menu line and has no title; item 0 is never
// filled. A slot is empty when its title is the empty string.
struct MenuTables {
  std::array<std::string, MaxMenus + 1> MenuTitle;
  std::array<std::array<std::string, MaxItems + 1>, MaxMenus + 1> ItemTitle;
  std::array<std::array<std::string, MaxItems + 1>, MaxMenus + 1> ItemCommand;
  int MenuCount = 0;  // menus loaded, 0-12
};

}  // namespace dorvalis

#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace dorvalis {

inline constexpr int MaxMenus = 12;
inline constexpr int MaxItems = 60;
inline constexpr std::size_t kMaxTitleLength = 74;

// A text of the menu tables: the bytes are kept by the tables, and only the tables set a
// slot, so no two slots share bytes and none outlives the tables' store.
class MenuText : public std::string_view {
 public:
  constexpr MenuText() = default;
  MenuText(const MenuText&) = default;

 private:
  friend class MenuTables;
  explicit MenuText(std::string_view kept) : std::string_view(kept) {}
  MenuText& operator=(const MenuText&) = default;
};

// The menus as the menu data file gives them. Menus count from 1 and items from 1; menu 0
// holds the items that stand before the first menu line and has no title; item 0 is never
// filled. A slot is empty when its title is the empty string.
//
// The texts stand in blocks of the tables' own, one after the other: 1,599 slots of a
// pointer and a size, and no allocation per line.
class MenuTables {
 public:
  MenuTables() = default;
  MenuTables(const MenuTables&) = delete;
  MenuTables& operator=(const MenuTables&) = delete;

  std::array<MenuText, MaxMenus + 1> MenuTitle;
  std::array<std::array<MenuText, MaxItems + 1>, MaxMenus + 1> ItemTitle;
  std::array<std::array<MenuText, MaxItems + 1>, MaxMenus + 1> ItemCommand;
  int MenuCount = 0;  // menus loaded, 0-12

  // The item came from a UTF-8 file: its title is held as cells, its command line as the
  // file's bytes, whose prompt message and report show as cells too. Drop-in files may
  // differ from the menu file in this.
  bool Utf8Command(int menu, int item) const { return utf8_commands_[menu][item]; }
  void SetUtf8Command(int menu, int item, bool utf8) { utf8_commands_[menu][item] = utf8; }

  // Puts a copy of text in the slot; a text no longer than the slot's takes its place.
  void Set(MenuText& slot, std::string_view text);
  // Every slot empty and the store given back: nothing of an earlier file survives.
  void Clear();

 private:
  static constexpr std::size_t kBlockSize = 8192;

  char* Room(std::size_t size);

  std::array<std::bitset<MaxItems + 1>, MaxMenus + 1> utf8_commands_{};
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_used_ = kBlockSize;  // of the last block
};

}  // namespace dorvalis

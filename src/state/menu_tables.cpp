#include "state/menu_tables.h"

#include <algorithm>
#include <cstring>

namespace dorvalis {

char* MenuTables::Room(std::size_t size) {
  if (size > kBlockSize - block_used_) {
    // Lines are at most 255 bytes; a longer text (set by hand) has a block of its own.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(size, kBlockSize)));
    block_used_ = 0;
  }
  char* room = blocks_.back().get() + block_used_;
  block_used_ = std::min(kBlockSize, block_used_ + size);  // a block of its own is full
  return room;
}

void MenuTables::Set(MenuText& slot, std::string_view text) {
  if (text.empty()) {
    slot = MenuText();
    return;
  }
  // The slot's bytes are its own (see MenuText), so a shorter text may overwrite them.
  char* bytes = text.size() <= slot.size() ? const_cast<char*>(slot.data()) : Room(text.size());
  std::memmove(bytes, text.data(), text.size());
  slot = MenuText(std::string_view(bytes, text.size()));
}

void MenuTables::Clear() {
  for (MenuText& title : MenuTitle) title = MenuText();
  for (auto* table : {&ItemTitle, &ItemCommand})
    for (auto& menu : *table)
      for (MenuText& text : menu) text = MenuText();
  MenuCount = 0;
  utf8_commands_ = {};
  blocks_.clear();
  block_used_ = kBlockSize;
}

}  // namespace dorvalis

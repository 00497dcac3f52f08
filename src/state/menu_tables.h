#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace dorvalis {

inline constexpr int MaxMenus = 12;
inline constexpr int MaxItems = 60;
inline constexpr std::size_t kMaxTitleLength = 74;

class MenuTables;

// One slot of the menu tables as it stands now: it reads as the slot's text, and a slot set
// again reads as its new text. Only the tables set a slot, and their bytes are their own.
class MenuText {
 public:
  operator std::string_view() const;  // reads as its text, wherever a text goes
  const char* data() const { return std::string_view(*this).data(); }
  std::size_t size() const { return std::string_view(*this).size(); }
  bool empty() const { return slot_->at == 0; }
  std::string_view substr(std::size_t position, std::size_t count = std::string_view::npos) const {
    return std::string_view(*this).substr(position, count);
  }
  friend bool operator==(const MenuText& text, std::string_view other) {
    return std::string_view(text) == other;
  }

 private:
  friend class MenuTables;
  // Where the text stands in the tables' blocks, as if they stood one after another, plus
  // 1; 0 for the empty text. There its size comes first: one byte below 255, else 255 and
  // four bytes.
  struct Slot {
    std::uint32_t at = 0;
  };
  MenuText(const MenuTables& tables, const Slot& slot) : tables_(&tables), slot_(&slot) {}

  const MenuTables* tables_;
  const Slot* slot_;
};

// The menus as the menu data file gives them. Menus count from 1 and items from 1; menu 0
// holds the items that stand before the first menu line and has no title; item 0 is never
// filled. A slot is empty when its title is the empty string.
//
// The texts stand in blocks of the tables' own, one after the other, each after its size,
// and a slot is where one stands, in 4 bytes: 1,599 slots in 6.4 KB, and no allocation per
// line.
class MenuTables {
  using Slot = MenuText::Slot;

 public:
  // The slots of one menu, item by item.
  class ItemRow {
   public:
    MenuText operator[](int item) const { return MenuText(*tables_, (*slots_)[item]); }

   private:
    friend class MenuTables;
    ItemRow(const MenuTables& tables, const std::array<Slot, MaxItems + 1>& slots)
        : tables_(&tables), slots_(&slots) {}
    const MenuTables* tables_;
    const std::array<Slot, MaxItems + 1>* slots_;
  };
  class MenuTitles {
   public:
    MenuText operator[](int menu) const { return MenuText(*tables_, slots_[menu]); }

   private:
    friend class MenuTables;
    explicit MenuTitles(const MenuTables* tables) : tables_(tables) {}
    const MenuTables* tables_;
    std::array<Slot, MaxMenus + 1> slots_{};
  };
  class ItemTexts {
   public:
    ItemRow operator[](int menu) const { return ItemRow(*tables_, slots_[menu]); }

   private:
    friend class MenuTables;
    explicit ItemTexts(const MenuTables* tables) : tables_(tables) {}
    const MenuTables* tables_;
    std::array<std::array<Slot, MaxItems + 1>, MaxMenus + 1> slots_{};
  };

  MenuTables() : MenuTitle(this), ItemTitle(this), ItemCommand(this) {}
  MenuTables(const MenuTables&) = delete;
  MenuTables& operator=(const MenuTables&) = delete;

  MenuTitles MenuTitle;
  ItemTexts ItemTitle;
  ItemTexts ItemCommand;
  int MenuCount = 0;  // menus loaded, 0-12

  // The item came from a UTF-8 file: its title is held as cells, its command line as the
  // file's bytes, whose prompt message and report show as cells too. Drop-in files may
  // differ from the menu file in this.
  bool Utf8Command(int menu, int item) const { return utf8_commands_[menu][item]; }
  void SetUtf8Command(int menu, int item, bool utf8) { utf8_commands_[menu][item] = utf8; }

  // Puts a copy of text in the slot; a text no longer than the slot's takes its place.
  void Set(MenuText slot, std::string_view text);
  // Every slot empty and the store given back: nothing of an earlier file survives.
  void Clear();

 private:
  friend class MenuText;
  static constexpr std::size_t kBlockSize = 8192;
  static constexpr std::uint32_t kLongSize = 255;  // the first byte of a longer text's size

  char* Bytes(std::uint32_t offset) const {
    return blocks_[offset / kBlockSize].get() + offset % kBlockSize;
  }
  // The text of a slot that holds one.
  std::string_view TextAt(std::uint32_t offset) const;
  std::uint32_t Room(std::size_t size);

  std::array<std::bitset<MaxItems + 1>, MaxMenus + 1> utf8_commands_{};
  // A text longer than a block has blocks of its own: the first holds it, the rest are empty.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_used_ = kBlockSize;  // of the last block
};

inline std::string_view MenuTables::TextAt(std::uint32_t offset) const {
  const char* bytes = Bytes(offset);
  std::uint32_t size = static_cast<unsigned char>(bytes[0]);
  if (size < kLongSize) return std::string_view(bytes + 1, size);
  std::memcpy(&size, bytes + 1, sizeof size);
  return std::string_view(bytes + 1 + sizeof size, size);
}

inline MenuText::operator std::string_view() const {
  return slot_->at == 0 ? std::string_view() : tables_->TextAt(slot_->at - 1);
}

}  // namespace dorvalis

#include "state/menu_tables.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace dorvalis {

std::uint32_t MenuTables::Room(std::size_t size) {
  if (size <= kBlockSize - block_used_) {
    const std::size_t room = (blocks_.size() - 1) * kBlockSize + block_used_;
    block_used_ += size;
    return static_cast<std::uint32_t>(room);
  }
  // Lines are at most 255 bytes; a longer text (set by hand) has blocks of its own.
  const std::size_t blocks = std::max<std::size_t>(1, (size + kBlockSize - 1) / kBlockSize);
  const std::size_t first = blocks_.size();
  if ((first + blocks) * kBlockSize >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("the menu texts outgrow their store");
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(blocks * kBlockSize));
  blocks_.resize(first + blocks);
  block_used_ = std::min(kBlockSize, size);  // blocks of its own are full
  return static_cast<std::uint32_t>(first * kBlockSize);
}

void MenuTables::Set(MenuText slot, std::string_view text) {
  if (slot.tables_ != this) throw std::invalid_argument("a slot of other menu tables");
  Slot& kept = const_cast<Slot&>(*slot.slot_);  // a slot of these tables, which are not const
  if (text.empty()) {
    kept = Slot();
    return;
  }
  const auto size = static_cast<std::uint32_t>(text.size());
  const std::size_t size_bytes = size < kLongSize ? 1 : 1 + sizeof size;
  // The slot's bytes are its own, so a text no longer than its own takes their place, its
  // size in no more bytes.
  if (kept.at == 0 || text.size() > TextAt(kept.at - 1).size())
    kept.at = Room(size_bytes + text.size()) + 1;
  char* bytes = Bytes(kept.at - 1);
  // The text may be the slot's own: it stands after the size, which takes no more bytes.
  std::memmove(bytes + size_bytes, text.data(), text.size());
  bytes[0] = static_cast<char>(std::min(size, kLongSize));
  if (size >= kLongSize) std::memcpy(bytes + 1, &size, sizeof size);
}

void MenuTables::Clear() {
  MenuTitle.slots_ = {};
  ItemTitle.slots_ = {};
  ItemCommand.slots_ = {};
  MenuCount = 0;
  utf8_commands_ = {};
  blocks_.clear();
  block_used_ = kBlockSize;
}

}  // namespace dorvalis

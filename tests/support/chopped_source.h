#pragma once
// A byte source that hands its text over in reads of the sizes given, in turn: the reader
// must read the same lines however the reads fall.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "text/text_file.h"

namespace dorvalis {

class ChoppedSource : public ByteSource {
 public:
  ChoppedSource(std::string text, std::vector<std::size_t> sizes)
      : text_(std::move(text)), sizes_(std::move(sizes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, text_.size() - position_, sizes_[turn_++ % sizes_.size()]});
    text_.copy(buffer, n, position_);
    position_ += n;
    return n;
  }

 private:
  std::string text_;
  std::vector<std::size_t> sizes_;
  std::size_t position_ = 0;
  std::size_t turn_ = 0;
};

}  // namespace dorvalis

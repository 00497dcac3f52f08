/*
 * Cuts a byte stream into lines, loading it in chunks and looking one byte ahead. Peek refills the
 * buffer once it is used up, and Skip then steps over the byte it showed, so Skip must follow a
 * Peek that returned one. ended_ stays set, so nothing more is read from the source after the end.
 */
#include "console/text_file.h"

#include "console/failure.h"

#include <algorithm>

namespace dorvalis {

namespace {
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kEndOfFileMark = 26;
constexpr std::size_t kChunk = 4096;

bool EndsOrBreaks(char c) {
  return c == kCarriageReturn || c == kLineFeed || c == kEndOfFileMark;
}
}  // namespace

TextFileReader::TextFileReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

int TextFileReader::Peek() {
  if (ended_) return -1;
  if (position_ == buffer_.size()) {
    buffer_.resize(kChunk);
    buffer_.resize(source_->Read(buffer_.data(), kChunk));
    position_ = 0;
    if (buffer_.empty()) {
      ended_ = true;
      return -1;
    }
  }
  // Unsigned first, or byte 255 could come out as -1 and pass for the end.
  int c = static_cast<unsigned char>(buffer_[position_]);
  if (c == kEndOfFileMark) {
    ended_ = true;
    return -1;
  }
  return c;
}

bool TextFileReader::AtEndOfFile() {
  return Peek() < 0;
}

std::string TextFileReader::ReadTextLine() {
  if (AtEndOfFile()) throw ConsoleFailure("read past the end of the file");
  std::string line;
  for (int c = Peek(); c >= 0 && line.size() < kMaxLine; c = Peek()) {
    // The plain bytes up to the next line end or end mark, in one piece: most of a file.
    std::size_t limit = std::min(buffer_.size(), position_ + (kMaxLine - line.size()));
    std::size_t end = position_;
    while (end < limit && !EndsOrBreaks(buffer_[end])) ++end;
    if (end > position_) {
      line.append(buffer_, position_, end - position_);
      position_ = end;
      // Back to Peek, which refills a used-up buffer, so a line can span chunks.
      continue;
    }
    Skip();
    if (c == kCarriageReturn) {
      while (Peek() == kLineFeed) Skip();
      return line;
    }
    line += static_cast<char>(c);
    // With 254 characters before the line feed the line is now full, and the carriage return is
    // left to end it below.
    if (c == kLineFeed && Peek() == kCarriageReturn && line.size() < kMaxLine) {
      line += static_cast<char>(kCarriageReturn);
      Skip();
    }
  }
  // A full line of 255 keeps the carriage return that ends it.
  if (Peek() == kCarriageReturn) {
    Skip();
    while (Peek() == kLineFeed) Skip();
  }
  return line;
}

}  // namespace dorvalis

#include "text/text_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/failure.h"

namespace dorvalis {

namespace {
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kEndOfFileMark = TextFileReader::kEndMark;
constexpr std::size_t kChunk = 4096;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr bool IsEndOrBreak(unsigned char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == kEndOfFileMark;
}

// Where the run of plain bytes in [from, to) ends: at the first line end or end mark, or at
// `to`. Eight bytes at a time, as most of a file is such runs; `high` gets the top bit of
// any byte of the run (one above 127).
std::size_t PlainRunEnd(const char* bytes, std::size_t from, std::size_t to, unsigned char& high) {
  if constexpr (std::endian::native != std::endian::little) {
    for (; from < to && !IsEndOrBreak(static_cast<unsigned char>(bytes[from])); ++from)
      high |= static_cast<unsigned char>(bytes[from]) & 0x80;
    return from;
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
  // The lowest byte flagged is the first zero byte of x; flags above it may be false.
  auto zero_bytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kTops; };
  // Where the run ends in the word at `at`, or 8 when it goes on past the word.
  auto run_in_word = [&](std::uint64_t word) {
    std::uint64_t ends = zero_bytes(word ^ (kOnes * kCarriageReturn)) |
                         zero_bytes(word ^ (kOnes * kLineFeed)) |
                         zero_bytes(word ^ (kOnes * kEndOfFileMark));
    int run = ends == 0 ? 8 : std::countr_zero(ends) / 8;
    if (run > 0 && (word << (64 - 8 * run) & kTops) != 0) high = 0x80;
    return static_cast<std::size_t>(run);
  };
  std::size_t at = from;
  for (std::uint64_t word; at + 8 <= to; at += 8) {
    std::memcpy(&word, bytes + at, 8);
    if (std::size_t run = run_in_word(word); run < 8) return at + run;
  }
  if (at == to) return to;
  std::uint64_t last = 0;  // padded with zeros, which end nothing
  std::memcpy(&last, bytes + at, to - at);
  return std::min(to, at + run_in_word(last));
}
}  // namespace

void Utf8Scan::Step(unsigned char c) {
  if (pending_ > 0) {
    if (c < low_ || c > high_) {
      invalid_ = true;
      return;
    }
    low_ = 0x80;
    high_ = 0xBF;
    --pending_;
    return;
  }
  above_ascii_ = true;
  // The second byte's range rules out overlong forms, surrogates and codes past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    pending_ = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    pending_ = 2;
    if (c == 0xE0) low_ = 0xA0;
    if (c == 0xED) high_ = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    pending_ = 3;
    if (c == 0xF0) low_ = 0x90;
    if (c == 0xF4) high_ = 0x8F;
  } else {
    invalid_ = true;
  }
}

TextFileReader::TextFileReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

bool TextFileReader::Refill() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kMaxLine + kChunk);
  const std::size_t kept = line_end_ - line_start_;
  std::memmove(buffer_.get(), buffer_.get() + line_start_, kept);
  line_start_ = 0;
  line_end_ = position_ = kept;
  char* room = buffer_.get() + kept;
  std::size_t size = source_->Read(room, kChunk);
  if (!started_) {
    started_ = true;
    // The mark may come in more than one read.
    while (size > 0 && size < kByteOrderMark.size()) {
      std::size_t more = source_->Read(room + size, kChunk - size);
      if (more == 0) break;
      size += more;
    }
    if (std::string_view(room, size).starts_with(kByteOrderMark)) {
      position_ += kByteOrderMark.size();
      line_start_ = line_end_ = position_;
      byte_order_mark_ = true;
    }
  }
  buffer_end_ = kept + size;
  return size > 0;
}

int TextFileReader::PeekAtEdge() {
  if (ended_) return -1;
  while (position_ == buffer_end_) {
    if (!Refill()) {
      ended_ = true;
      return -1;
    }
  }
  int c = static_cast<unsigned char>(buffer_[position_]);
  if (c == kEndOfFileMark) {
    ended_ = true;
    ended_at_mark_ = true;
    return -1;
  }
  return c;
}

bool TextFileReader::AtEndOfFile() {
  return Peek() < 0;
}

TextFileKind TextFileReader::Kind() const {
  return {line_ends_, byte_order_mark_, utf8_.Valid(), utf8_.SawAboveAscii()};
}

void TextFileReader::TakeLineEndByte(int c) {
  // The file's first line end decides how all its lines end.
  if (line_ends_ == LineEnds::kNotYetSeen)
    line_ends_ = c == kLineFeed ? LineEnds::kLinux : LineEnds::kDos;
  Skip();
  utf8_.FeedAscii();
}

void TextFileReader::SkipLineEnd(int c) {
  ++next_line_number_;
  if (c != kCarriageReturn) return;
  if (line_ends_ == LineEnds::kLinux) {
    if (Peek() == kLineFeed) {
      Skip();
      utf8_.FeedAscii();
    }
    return;
  }
  while (Peek() == kLineFeed) {
    Skip();
    utf8_.FeedAscii();
  }
}

std::string_view TextFileReader::ReadTextLine() {
  if (AtEndOfFile()) throw ConsoleFailure("read past the end of the file");
  line_number_ = next_line_number_;
  line_cut_ = false;
  line_start_ = line_end_ = position_;
  auto size = [this] { return line_end_ - line_start_; };
  for (int c = Peek(); c >= 0 && size() < kMaxLine; c = Peek()) {
    // The plain bytes up to the next line end or end mark, in one piece: most of a file.
    std::size_t limit = std::min(buffer_end_, position_ + (kMaxLine - size()));
    unsigned char bits = 0;  // of every byte of the run: whether one is above 127
    std::size_t end = PlainRunEnd(buffer_.get(), position_, limit, bits);
    if (end > position_) {
      if (bits >= 0x80 || !utf8_.AtCharacterStart())
        utf8_.Feed(buffer_.get() + position_, end - position_);
      line_end_ = position_ = end;
      continue;
    }
    TakeLineEndByte(c);
    if (c == kCarriageReturn || line_ends_ == LineEnds::kLinux) {
      SkipLineEnd(c);
      return Line();
    }
    // A line feed within a DOS line is text, and so is a carriage return right after it.
    line_end_ = position_;
    if (size() < kMaxLine && Peek() == kCarriageReturn) {
      Skip();
      utf8_.FeedAscii();
      line_end_ = position_;
    }
  }
  // A full line of 255 still takes the line end that follows it; other bytes go on in the
  // next line.
  int c = Peek();
  if (c == kCarriageReturn || (c == kLineFeed && line_ends_ != LineEnds::kDos)) {
    TakeLineEndByte(c);
    SkipLineEnd(c);
  } else if (c >= 0) {
    line_cut_ = true;
  }
  return Line();
}

std::string_view TextFileReader::Line() {
  std::string_view line(buffer_.get() + line_start_, line_end_ - line_start_);
  line_start_ = line_end_ = position_;
  return line;
}

}  // namespace dorvalis

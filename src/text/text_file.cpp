#include "text/text_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/failure.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dorvalis {

namespace {
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kEndOfFileMark = TextFileReader::kEndMark;
// Reads of 128 KiB: few system calls for a large file, and at glibc's mmap threshold, so the
// block is mapped for the load and unmapped after it instead of staying in the heap.
constexpr std::size_t kChunk = 128 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr bool IsEndOrBreak(unsigned char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == kEndOfFileMark;
}

// Sixteen bytes as one value: GCC and Clang turn the operations on it into vector
// instructions on every target (SSE2, NEON), so that a long line costs what memchr costs.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

struct PlainRun {
  std::size_t end;   // the first line end or end mark, or the end of the range
  bool above_ascii;  // a byte of the run is above 127
};

std::uint64_t Half(const auto& vector, int half) {
  std::uint64_t bits;
  std::memcpy(&bits, reinterpret_cast<const char*>(&vector) + 8 * half, 8);
  return bits;
}

Bytes16 Load(const char* bytes) {
  Bytes16 block;
  std::memcpy(&block, bytes, 16);
  return block;
}

Bytes16 Lowest(Bytes16 a, Bytes16 b) {
  return a < b ? a : b;
}

// Whether any byte of a comparison's result is set.
bool Any(auto flags) {
  return (Half(flags, 0) | Half(flags, 1)) != 0;
}

bool AnyAboveAscii(Bytes16 bytes) {
  return ((Half(bytes, 0) | Half(bytes, 1)) & 0x8080808080808080) != 0;
}

// Bit i set when byte i of a comparison's result is set.
unsigned SetBytes(auto flags) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(flags)));
#else
  // The top bit of each byte gathered into the top byte of the product.
  auto gather = [](std::uint64_t half) {
    return static_cast<unsigned>(((half & 0x8080808080808080) >> 7) * 0x0102040810204080 >> 56);
  };
  return gather(Half(flags, 0)) | gather(Half(flags, 1)) << 8;
#endif
}

constexpr Bytes16 kIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Which bytes of the block end a run: all bits set in those, none in the others.
auto RunEnds(Bytes16 block) {
  return (block == kCarriageReturn) | (block == kLineFeed) | (block == kEndOfFileMark);
}

// The run ends in the block at `at`, at the first of `ends`; `seen`: the bytes before the
// block. Bytes of the block after the run count as the run's: at worst the UTF-8 check then
// looks at an ASCII line.
PlainRun RunEndIn(std::size_t at, Bytes16 block, auto ends, Bytes16 seen) {
  std::uint64_t low = Half(ends, 0);
  std::size_t run = low != 0 ? std::countr_zero(low) / 8 : 8 + std::countr_zero(Half(ends, 1)) / 8;
  return {at + run, AnyAboveAscii(seen | block)};
}

// The run of plain bytes in [from, to): most of a file.
[[gnu::always_inline]] inline PlainRun FindPlainRun(const char* bytes, std::size_t from,
                                                    std::size_t to) {
  if (to - from < 16) {
    std::size_t at = from;
    bool above = false;
    for (; at < to && !IsEndOrBreak(static_cast<unsigned char>(bytes[at])); ++at)
      above |= static_cast<unsigned char>(bytes[at]) >= 0x80;
    return {at, above};
  }
  Bytes16 block = Load(bytes + from);
  if (auto ends = RunEnds(block); Any(ends)) return RunEndIn(from, block, ends, Bytes16{});
  Bytes16 seen = block;  // the bytes of the run so far, or-ed
  std::size_t at = from + 16;
  // A second block alone too: most lines end within 32 bytes.
  if (at + 16 <= to) {
    block = Load(bytes + at);
    if (auto ends = RunEnds(block); Any(ends)) return RunEndIn(at, block, ends, seen);
    seen |= block;
    at += 16;
  }
  // Four blocks a turn, first looked at together for any control code up to 26: in text
  // these are mostly the line ends themselves, which the blocks one by one then find.
  for (; at + 64 <= to; at += 64) {
    Bytes16 b0 = Load(bytes + at), b1 = Load(bytes + at + 16);
    Bytes16 b2 = Load(bytes + at + 32), b3 = Load(bytes + at + 48);
    if (Any(Lowest(Lowest(b0, b1), Lowest(b2, b3)) <= kEndOfFileMark)) break;
    seen |= (b0 | b1) | (b2 | b3);
  }
  for (; at + 16 <= to; at += 16) {
    block = Load(bytes + at);
    if (auto ends = RunEnds(block); Any(ends)) return RunEndIn(at, block, ends, seen);
    seen |= block;
  }
  if (at == to) return {to, AnyAboveAscii(seen)};
  // The last block ends at `to`; its first bytes were looked at already.
  auto skip = static_cast<unsigned char>(at - (to - 16));
  at = to - 16;
  block = Load(bytes + at);
  if (auto ends = RunEnds(block) & (kIndex >= skip); Any(ends))
    return RunEndIn(at, block, ends, seen);
  return {to, AnyAboveAscii(seen | block)};
}
}  // namespace

TextFileReader::TextFileReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

bool TextFileReader::Refill() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kMaxLine + kChunk);
  const std::size_t kept = line_end_ - line_start_;
  std::memmove(buffer_.get(), buffer_.get() + line_start_, kept);
  line_start_ = 0;
  line_end_ = position_ = kept;
  window_at_ = kNoWindow;
  long_run_known_ = false;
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

inline void TextFileReader::SkipLineEnd(int c) {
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

void TextFileReader::ScanWindow(std::size_t at) {
  const char* bytes = buffer_.get() + at;
  char tail[64];
  std::uint64_t past_data = 0;
  if (const std::size_t left = buffer_end_ - at; left < 64) [[unlikely]] {
    std::memset(tail, 0, sizeof tail);
    std::memcpy(tail, bytes, left);
    bytes = tail;
    past_data = ~std::uint64_t{0} << left;
  }
  Bytes16 b0 = Load(bytes), b1 = Load(bytes + 16), b2 = Load(bytes + 32), b3 = Load(bytes + 48);
  window_at_ = at;
  window_ends_ =
      (std::uint64_t{SetBytes(RunEnds(b0))} | std::uint64_t{SetBytes(RunEnds(b1))} << 16 |
       std::uint64_t{SetBytes(RunEnds(b2))} << 32 | std::uint64_t{SetBytes(RunEnds(b3))} << 48) |
      past_data;
  window_above_ascii_ = SetBytes((b0 | b1) | (b2 | b3)) != 0;
}

bool TextFileReader::TakeLineInBuffer(std::string_view& line) {
  const char* bytes = buffer_.get();
  const std::size_t from = position_;
  const std::size_t limit = std::min(buffer_end_, from + kMaxLine);
  // The first line end from `from` on: in its window, or else in the plain bytes after it.
  const PlainRun run = [&]() -> PlainRun {
    // The rest of a long line is most likely long again: its window is not worth marking,
    // and its run is looked at once to its end rather than 255 bytes at a time.
    if (line_cut_) {
      if (!long_run_known_ || from > long_run_end_) {
        PlainRun rest = FindPlainRun(bytes, from, buffer_end_);
        long_run_known_ = true;
        long_run_end_ = rest.end;
        long_run_above_ascii_ = rest.above_ascii;
      }
      return {std::min(long_run_end_, limit), long_run_above_ascii_};
    }
    const std::size_t at = from & ~std::size_t{63};
    if (at != window_at_) ScanWindow(at);
    if (const std::uint64_t ends = window_ends_ >> (from - at); ends != 0)
      return {std::min(from + std::countr_zero(ends), limit), window_above_ascii_};
    // No byte of the window is past the data, and 255 bytes reach beyond it.
    PlainRun rest = FindPlainRun(bytes, at + 64, limit);
    return {rest.end, rest.above_ascii || window_above_ascii_};
  }();
  if (run.end == buffer_end_) return false;  // the line may go on in the next read
  const std::size_t end = run.end;
  const bool full = end - from == kMaxLine;
  std::size_t next = end + 1;  // after the line end
  switch (bytes[end]) {
    case kCarriageReturn:
      if (line_ends_ == LineEnds::kLinux) {
        if (next == buffer_end_) return false;  // a line feed may follow in the next read
        if (bytes[next] == kLineFeed) ++next;
      } else {
        while (next < buffer_end_ && bytes[next] == kLineFeed) ++next;
        if (next == buffer_end_) return false;
      }
      break;
    case kLineFeed:
      if (line_ends_ == LineEnds::kLinux) break;
      if (!full) return false;  // a line feed within a DOS line
      [[fallthrough]];
    default:
      if (!full) return false;
      next = end;  // the rest of a long line is the next line
      break;
    case kEndOfFileMark:
      return false;
  }
  if (run.above_ascii || !utf8_.AtCharacterStart()) {
    utf8_.Feed(bytes + from, end - from);
    if (next > end) utf8_.FeedAscii();
  }
  line_number_ = next_line_number_;
  if (next > end) ++next_line_number_;
  line_cut_ = next == end;
  line_feed_in_line_ = false;
  line_start_ = line_end_ = position_ = next;
  line = std::string_view(bytes + from, end - from);
  return true;
}

std::string_view TextFileReader::ReadLineByByte() {
  if (AtEndOfFile()) throw ConsoleFailure("read past the end of the file");
  line_number_ = next_line_number_;
  line_cut_ = false;
  line_feed_in_line_ = false;
  line_start_ = line_end_ = position_;
  auto size = [this] { return line_end_ - line_start_; };
  for (;;) {
    int c = Peek();  // refills at the end of the buffer
    if (c < 0) return Line();
    if (!IsEndOrBreak(static_cast<unsigned char>(c))) {
      std::size_t limit = std::min(buffer_end_, position_ + (kMaxLine - size()));
      PlainRun run = FindPlainRun(buffer_.get(), position_, limit);
      if (run.above_ascii || !utf8_.AtCharacterStart())
        utf8_.Feed(buffer_.get() + position_, run.end - position_);
      line_end_ = position_ = run.end;
      if (size() == kMaxLine) break;
      c = Peek();
    }  // refills when the run reached the end of the buffer
    if (c < 0) return Line();
    if (c != kCarriageReturn && c != kLineFeed) continue;
    TakeLineEndByte(c);
    if (c == kCarriageReturn || line_ends_ == LineEnds::kLinux) {
      SkipLineEnd(c);
      return Line();
    }
    // A line feed within a DOS line is text, and so is a carriage return right after it.
    line_feed_in_line_ = true;
    line_end_ = position_;
    if (size() < kMaxLine && Peek() == kCarriageReturn) {
      Skip();
      utf8_.FeedAscii();
      line_end_ = position_;
    }
    if (size() == kMaxLine) break;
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

bool IsDropInName(std::string_view name) {
  constexpr std::string_view kEnding = ".dat";
  if (name.size() <= kEnding.size() || name.front() == '.') return false;
  std::string_view ending = name.substr(name.size() - kEnding.size());
  return std::equal(ending.begin(), ending.end(), kEnding.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace dorvalis

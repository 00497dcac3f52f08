#pragma once
// Reading the lines of a menu file.
//
// A UTF-8 byte-order mark at the start is skipped. The first line end of the file decides
// how lines end:
// - a carriage return (13) first: a DOS file. A carriage return ends a line, and the line
//   feeds right after it are skipped. Any other line feed is part of the line, and so is a
//   carriage return directly after such a line feed;
// - a line feed (10) first: a Linux file, where a line feed, a carriage return and line
//   feed, and a carriage return alone each end one line.
// Code 26 or the physical end ends the data; an unterminated last line is still a line. A
// line holds at most 255 bytes: a longer one is delivered in pieces of 255.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/utf8.h"

namespace dorvalis {

// Where the bytes come from: a file, or a text in memory for tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to size bytes; returns 0 at the end. Raises ConsoleFailure on a read error.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Whether only root can have chosen these bytes: the restricted mode's rule for a menu
  // file (the file and every folder of its real path root's and writable by no one else).
  // False, with why not in *cause, when someone else could have; a source that cannot tell
  // is refused.
  virtual bool OnlyRootMayChange(std::string* cause) const {
    *cause = "who may write the source of its bytes cannot be examined";
    return false;
  }
  // The file the bytes come from, by its path from the root as it was opened; empty for
  // bytes that come from no file.
  virtual std::string Path() const { return ""; }
  // Whether the bytes have changed since the source was opened (its size or its time of
  // change), watched for up to wait_ms milliseconds.
  virtual bool ChangedSinceOpened(int /*wait_ms*/) const { return false; }
};

// The folder of drop-in menu files beside a menu file, as it was read.
class DropInFolder {
 public:
  explicit DropInFolder(std::vector<std::string> files) : files_(std::move(files)) {}
  virtual ~DropInFolder() = default;
  // The paths of its menu files, in byte order of their names.
  const std::vector<std::string>& Files() const { return files_; }
  // As ByteSource::OnlyRootMayChange, for the folder itself: whoever could write it could
  // put a menu file of their own in it.
  virtual bool OnlyRootMayChange(std::string* cause) const {
    *cause = "who may write the drop-in folder cannot be examined";
    return false;
  }

 private:
  std::vector<std::string> files_;
};

// One file of the whole as the menu file check reads it: its bytes (none when it cannot be
// opened, for the system's reason why), or how to open them when their turn comes (so that
// a folder of many files never holds them all open); the name the report gives it; and
// whether the restricted mode's rule applies to it (not to a candidate that is yet to be
// put in place).
struct FileToCheck {
  std::unique_ptr<ByteSource> source;
  std::function<std::unique_ptr<ByteSource>(std::string* why)> open;
  std::string name;
  std::string why;
  bool judged = true;
};

// The menu file and its drop-in files, in the order they are read, and findings about the
// whole (a drop-in folder that cannot be read or is refused), each a whole report line.
struct MenuFilesToCheck {
  FileToCheck menu_file;
  std::vector<FileToCheck> drop_ins;
  std::vector<std::string> errors;
};

// The folder that holds the drop-in files of a menu file.
inline constexpr const char* kDropInFolderName = "dorvalis.d";

// Whether a name in a drop-in folder is a menu file to read: it ends in ".dat" in any case
// and is not hidden (editors keep their lock and swap files under such names).
bool IsDropInName(std::string_view name);

enum class LineEnds {
  kNotYetSeen,  // no line end read so far
  kDos,
  kLinux,
};

// What the bytes read so far tell of the file.
struct TextFileKind {
  LineEnds line_ends = LineEnds::kNotYetSeen;
  bool byte_order_mark = false;
  bool valid_utf8 = true;  // the bytes after the mark are valid UTF-8
  bool above_ascii = false;
  // Whether its titles are read as UTF-8: the mark, or valid UTF-8 beyond ASCII.
  bool Utf8() const { return byte_order_mark || (valid_utf8 && above_ascii); }
};

class TextFileReader {
 public:
  static constexpr std::size_t kMaxLine = 255;
  static constexpr int kEndMark = 26;  // code 26 (Ctrl-Z) ends the data

  explicit TextFileReader(std::unique_ptr<ByteSource> source);

  // True when nothing is left: the end, or code 26 next.
  bool AtEndOfFile() { return Peek() < 0; }
  // The next line; raises ConsoleFailure when nothing is left. The text stands in the
  // reader's buffer: it holds until the next call to the reader.
  [[gnu::always_inline]] std::string_view ReadTextLine() {
    // Most lines stand whole in the buffer, in a file whose line ends are known; a short one
    // ends in the 64 bytes that the line before it ended in.
    if (std::string_view line;
        line_ends_ != LineEnds::kNotYetSeen && (TakeLineInWindow(line) || TakeLineInBuffer(line)))
      return line;
    return ReadLineByByte();
  }

  // The line of the file on which the last line read begins, counting from 1.
  int LineNumber() const { return line_number_; }
  // Whether the last line read was cut at 255 bytes, the rest following as further lines.
  bool LineWasCut() const { return line_cut_; }
  // Whether the last line read holds a line feed (only a DOS file's lines can).
  bool LineHeldLineFeed() const { return line_feed_in_line_; }
  // Whether the data ended at code 26 rather than at the physical end.
  bool EndedAtMark() const { return ended_at_mark_; }
  TextFileKind Kind() const;
  const ByteSource& Source() const { return *source_; }

 private:
  int Peek() {  // next byte, or -1 at the end of the data
    if (position_ < buffer_end_) {
      int c = static_cast<unsigned char>(buffer_[position_]);
      if (c != kEndMark) return c;
    }
    return PeekAtEdge();
  }
  int PeekAtEdge();  // Peek at the end of the buffer or at an end mark
  // The next line when it ends in the window where the line before it ended or in the next
  // one, in ASCII, with a plain line end (one LF, CR or CR LF); else false, nothing taken.
  [[gnu::always_inline]] bool TakeLineInWindow(std::string_view& line) {
    const std::size_t from = position_;
    if (line_cut_) return TakePieceOfLongRun(line);
    std::size_t offset = from - window_at_;
    if (offset >= 64) {
      ScanWindow(from & ~std::size_t{63});
      offset = from & 63;
    }
    std::uint64_t ends = window_ends_ >> offset;
    std::size_t base = from;
    bool above_ascii = window_above_ascii_;
    if (ends == 0) {  // the line may end in the next window
      base = window_at_ + 64;
      ScanWindow(base);
      ends = window_ends_;
      above_ascii |= window_above_ascii_;
    }
    if (ends == 0 || above_ascii || !utf8_.AtCharacterStart()) return false;
    const std::size_t end = base + std::countr_zero(ends);
    std::size_t next = end + 1;
    if (next >= buffer_end_) return false;  // past the data, or what follows is unread
    const char* bytes = buffer_.get();
    if (bytes[end] == '\r') {
      if (bytes[next] == '\n') ++next;
      // More line feeds after it belong to a DOS file's line end.
      if (line_ends_ == LineEnds::kDos && next > end + 1 &&
          (next == buffer_end_ || bytes[next] == '\n'))
        return false;
    } else if (bytes[end] != '\n' || line_ends_ != LineEnds::kLinux) {
      return false;  // code 26, or a line feed within a DOS line
    }
    line_number_ = next_line_number_++;
    line_cut_ = false;
    line_feed_in_line_ = false;
    line_start_ = line_end_ = position_ = next;
    line = std::string_view(bytes + from, end - from);
    return true;
  }
  // The next 255 bytes of a long line, when the run of it already looked at goes on after
  // them, in ASCII; else false, nothing taken.
  bool TakePieceOfLongRun(std::string_view& line) {
    const std::size_t from = position_;
    if (!long_run_known_ || from + kMaxLine >= long_run_end_ || long_run_above_ascii_ ||
        !utf8_.AtCharacterStart())
      return false;
    line_number_ = next_line_number_;
    line_feed_in_line_ = false;  // cut again: the rest follows as the next line
    line_start_ = line_end_ = position_ = from + kMaxLine;
    line = std::string_view(buffer_.get() + from, kMaxLine);
    return true;
  }
  // The next line when it and its line end stand whole in the buffer and end as usual (no
  // line feed within a DOS line, no end mark, under 255 bytes); else false, nothing taken.
  bool TakeLineInBuffer(std::string_view& line);
  std::string_view ReadLineByByte();  // any other line, across reads
  bool Refill();
  // Marks the line ends of the 64 bytes of the buffer from `at` (a multiple of 64, not past
  // the data) in window_ends_.
  void ScanWindow(std::size_t at);
  std::string_view Line();  // the text of the line read; nothing more is kept for it
  void Skip() { ++position_; }
  void TakeLineEndByte(int c);  // a line end or a DOS line's line feed, next
  void SkipLineEnd(int c);      // c is the line end's first byte, already taken

  std::unique_ptr<ByteSource> source_;
  // The bytes of one read, after what a refill keeps of the line being read.
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_end_ = 0;
  std::size_t position_ = 0;
  // The text of the line being read, [line_start_, line_end_) of the buffer: a refill moves
  // it to the front. Outside a read nothing is kept.
  std::size_t line_start_ = 0;
  std::size_t line_end_ = 0;
  // The window of the buffer last scanned: bit i of window_ends_ is set when byte
  // window_at_ + i is a CR, an LF or code 26, or past the data. A refill clears it.
  static constexpr std::size_t kNoWindow = SIZE_MAX / 2;  // far from every place
  std::size_t window_at_ = kNoWindow;
  std::uint64_t window_ends_ = 0;
  bool window_above_ascii_ = false;  // a byte of the window is above 127
  // The rest of a long line, looked at once for all its pieces: no line end or end mark
  // from where its scan began up to long_run_end_. A refill forgets it.
  bool long_run_known_ = false;
  bool long_run_above_ascii_ = false;
  std::size_t long_run_end_ = 0;
  bool started_ = false;
  bool ended_ = false;  // the source or a code 26 ended the data
  bool ended_at_mark_ = false;
  bool byte_order_mark_ = false;
  LineEnds line_ends_ = LineEnds::kNotYetSeen;
  Utf8Scan utf8_;
  int line_number_ = 0;
  int next_line_number_ = 1;
  bool line_cut_ = false;
  bool line_feed_in_line_ = false;
};

}  // namespace dorvalis

#pragma once
// Reading the lines of a text file of single-byte characters.
//
// A carriage return (13) ends a line, and the line feeds right after it are skipped. Any
// other line feed is part of the line, and so is a carriage return directly after such a
// line feed. Code 26 or the physical end ends the data; an unterminated last line is still
// a line. A line holds at most 255 characters: a longer one is delivered in pieces of 255.
#include <cstddef>
#include <memory>
#include <string>

namespace dorvalis {

// Where the bytes come from: a file, or a text in memory for tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to size bytes; returns 0 at the end. Raises ConsoleFailure on a read error.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Why another user could have changed these bytes (the file or its folder is writable by
  // someone else), or empty when only its owner, the user or root could have.
  virtual std::string ChangeableByOthers() const { return ""; }
};

class TextFileReader {
 public:
  static constexpr std::size_t kMaxLine = 255;

  explicit TextFileReader(std::unique_ptr<ByteSource> source);

  // True when nothing is left: the end, or code 26 next.
  bool AtEndOfFile();
  // The next line; raises ConsoleFailure when nothing is left.
  std::string ReadTextLine();

 private:
  int Peek();  // next byte, or -1 at the end of the data
  void Skip() { ++position_; }

  std::unique_ptr<ByteSource> source_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool ended_ = false;  // the source or a code 26 ended the data
};

}  // namespace dorvalis

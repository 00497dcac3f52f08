#include "text/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/failure.h"
#include "support/chopped_source.h"
#include "support/scripted_console.h"

namespace dorvalis {
namespace {

// Hands over one byte per read, so that every line end falls on a buffer boundary.
class OneByteSource : public ByteSource {
 public:
  explicit OneByteSource(std::string text) : text_(std::move(text)) {}
  std::size_t Read(char* buffer, std::size_t) override {
    if (position_ == text_.size()) return 0;
    *buffer = text_[position_++];
    return 1;
  }

 private:
  std::string text_;
  std::size_t position_ = 0;
};

template <typename Source>
std::vector<std::string> Lines(const std::string& text) {
  TextFileReader reader(std::make_unique<Source>(text));
  std::vector<std::string> lines;
  while (!reader.AtEndOfFile()) lines.emplace_back(reader.ReadTextLine());
  EXPECT_THROW(reader.ReadTextLine(), ConsoleFailure);  // nothing left to read
  return lines;
}

using Strings = std::vector<std::string>;

TEST(TextFile, LineRules) {
  std::string x300(300, 'x');
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string text;
    Strings lines;
  } cases[] = {
      // The first line end is a carriage return: a DOS file.
      {.name = "carriage returns", .text = "a\rb\r", .lines = {"a", "b"}},
      {.name = "carriage return and line feed", .text = "a\r\nb\r\n", .lines = {"a", "b"}},
      {.name = "several line feeds after the return", .text = "a\r\n\n\nb\r", .lines = {"a", "b"}},
      {.name = "empty lines", .text = "a\r\r\n\rb\r", .lines = {"a", "", "", "b"}},
      {.name = "last line without a return", .text = "a\r\nb", .lines = {"a", "b"}},
      {.name = "later line feeds alone are text",
       .text = "a\r\nb\nc\r\n\nd\n",
       .lines = {"a", "b\nc", "d\n"}},
      {.name = "a return right after such a line feed is text",
       .text = "x\ra\n\rb\rc",
       .lines = {"x", "a\n\rb", "c"}},
      {.name = "end mark in the middle",
       .text = "a\r\nb\x1a"
               "c\r\nd\r\n",
       .lines = {"a", "b"}},
      {.name = "end mark after a line end", .text = "a\r\n\x1a\r\nb", .lines = {"a"}},
      {.name = "empty file", .text = "", .lines = {}},
      {.name = "end mark first",
       .text = "\x1a"
               "a\r\n",
       .lines = {}},
      {.name = "300 characters in pieces of 255",
       .text = x300 + "\r\nnext\r\n",
       .lines = {std::string(255, 'x'), std::string(45, 'x'), "next"}},
      {.name = "exactly 255 characters",
       .text = std::string(255, 'y') + "\r\nnext",
       .lines = {std::string(255, 'y'), "next"}},
      {.name = "a line feed after 255 characters of a DOS file goes on in the next line",
       .text = "a\r" + std::string(255, 'y') + "\nnext",
       .lines = {"a", std::string(255, 'y'), "\nnext"}},
      {.name = "bytes above 127 kept", .text = "\x84\xc4\xff\r\n", .lines = {"\x84\xc4\xff"}},
      // The first line end is a line feed: a Linux file.
      {.name = "line feeds", .text = "a\nb\n", .lines = {"a", "b"}},
      {.name = "every kind of line end", .text = "a\nb\r\nc\rd", .lines = {"a", "b", "c", "d"}},
      {.name = "empty lines of a Linux file",
       .text = "a\n\nb\r\n\r\n\rc\n",
       .lines = {"a", "", "b", "", "", "c"}},
      {.name = "300 characters of a Linux file",
       .text = x300 + "\nnext\n",
       .lines = {std::string(255, 'x'), std::string(45, 'x'), "next"}},
      {.name = "a line feed first after exactly 255 characters",
       .text = std::string(255, 'y') + "\nnext\rlast",
       .lines = {std::string(255, 'y'), "next", "last"}},
      {.name = "end mark in a Linux file", .text = "a\nb\x1a\nc\n", .lines = {"a", "b"}},
      // The byte-order mark.
      {.name = "mark skipped", .text = mark + "-M\r\nA\r\n", .lines = {"-M", "A"}},
      {.name = "mark before line feeds", .text = mark + "-M\nA\n", .lines = {"-M", "A"}},
      {.name = "mark alone", .text = mark, .lines = {}},
      {.name = "mark and end mark", .text = mark + "\x1a", .lines = {}},
      {.name = "part of a mark is text", .text = "\xEF\xBB", .lines = {"\xEF\xBB"}},
      {.name = "a mark later is text", .text = "a\n" + mark + "b\n", .lines = {"a", mark + "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines<StringSource>(c.text), c.lines);
    EXPECT_EQ(Lines<OneByteSource>(c.text), c.lines);
  }
}

struct LineFacts {
  int number;
  bool cut;
  bool line_feed = false;
  bool operator==(const LineFacts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineFacts& f) {
  return out << "{" << f.number << ", " << f.cut << ", " << f.line_feed << "}";
}

template <typename Source>
std::vector<LineFacts> Facts(const std::string& text) {
  TextFileReader reader(std::make_unique<Source>(text));
  std::vector<LineFacts> lines;
  while (!reader.AtEndOfFile()) {
    reader.ReadTextLine();
    lines.push_back({reader.LineNumber(), reader.LineWasCut(), reader.LineHeldLineFeed()});
  }
  return lines;
}

// Where each line starts in the file, whether it was cut at 255 and whether it holds a line
// feed; the same whether the line ends fall within one read or each on a read's edge.
TEST(TextFile, LineNumbersCountTheFilesLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<LineFacts> lines;
  } cases[] = {
      {.name = "DOS",
       .text = "a\r\n\r\nb\r\n\n\nc",
       .lines = {{1, false}, {2, false}, {3, false}, {4, false}}},
      {.name = "a DOS line with line feeds is one line",
       .text = "a\rb\nc\nd\re",
       .lines = {{1, false}, {2, false, true}, {3, false}}},
      {.name = "Linux",
       .text = "a\n\nb\r\nc\rd",
       .lines = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false}}},
      {.name = "a long line is one line in pieces",
       .text = "a\n" + std::string(600, 'x') + "\nb",
       .lines = {{1, false}, {2, true}, {2, true}, {2, false}, {3, false}}},
      {.name = "a long DOS line is one line in pieces",
       .text = "a\r" + std::string(600, 'x') + "\r\n\nb",
       .lines = {{1, false}, {2, true}, {2, true}, {2, false}, {3, false}}},
      {.name = "a full line that ends there is not cut",
       .text = std::string(255, 'x') + "\r\nb",
       .lines = {{1, false}, {2, false}}},
      {.name = "nor a long line whose last piece is full",
       .text = "a\n" + std::string(3 * 255, 'x') + "\nb",
       .lines = {{1, false}, {2, true}, {2, true}, {2, false}, {3, false}}},
      {.name = "a full DOS line before a line feed is cut: the line feed goes on",
       .text = "a\r" + std::string(255, 'x') + "\nb\rc",
       .lines = {{1, false}, {2, true}, {2, false, true}, {3, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Facts<StringSource>(c.text), c.lines);
    EXPECT_EQ(Facts<OneByteSource>(c.text), c.lines);
  }
}

TEST(TextFile, KindOfFile) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string text;
    LineEnds line_ends;
    bool utf8;
  } cases[] = {
      {.name = "empty", .text = "", .line_ends = LineEnds::kNotYetSeen, .utf8 = false},
      {.name = "one line", .text = "abc", .line_ends = LineEnds::kNotYetSeen, .utf8 = false},
      {.name = "ASCII with CR LF", .text = "a\r\nb\n", .line_ends = LineEnds::kDos, .utf8 = false},
      {.name = "ASCII with LF", .text = "a\nb\r\n", .line_ends = LineEnds::kLinux, .utf8 = false},
      {.name = "an accent in UTF-8",
       .text = "Caf\xC3\xA9\n",
       .line_ends = LineEnds::kLinux,
       .utf8 = true},
      {.name = "arrow and four-byte character",
       .text = "\xE2\x86\x92 \xF0\x9F\x98\x80\r\n",
       .line_ends = LineEnds::kDos,
       .utf8 = true},
      {.name = "code page 437 accent",
       .text = "Caf\x82\r\n",
       .line_ends = LineEnds::kDos,
       .utf8 = false},
      {.name = "box characters",
       .text = "\xDA\xC4\xBF\r\n",
       .line_ends = LineEnds::kDos,
       .utf8 = false},
      {.name = "overlong form", .text = "\xC0\xAF\n", .line_ends = LineEnds::kLinux, .utf8 = false},
      {.name = "surrogate", .text = "\xED\xA0\x80\n", .line_ends = LineEnds::kLinux, .utf8 = false},
      {.name = "beyond U+10FFFF",
       .text = "\xF4\x90\x80\x80\n",
       .line_ends = LineEnds::kLinux,
       .utf8 = false},
      {.name = "a character cut by a line end",
       .text = "\xC3\n\xA9\n",
       .line_ends = LineEnds::kLinux,
       .utf8 = false},
      {.name = "a character cut by the end",
       .text = "a\n\xC3",
       .line_ends = LineEnds::kLinux,
       .utf8 = false},
      {.name = "valid UTF-8 after a line cut at 255",
       .text = std::string(254, 'x') + "\xC3\xA9\n",
       .line_ends = LineEnds::kLinux,
       .utf8 = true},
      {.name = "UTF-8 and not in later pieces of a long line",
       .text = "a\n" + std::string(600, 'x') + "\xC3\xA9" + std::string(400, 'x') + "\n",
       .line_ends = LineEnds::kLinux,
       .utf8 = true},
      {.name = "a bad byte in a later piece of a long line",
       .text = "a\n\xC3\xA9" + std::string(600, 'x') + "\xFF" + std::string(400, 'x') + "\n",
       .line_ends = LineEnds::kLinux,
       .utf8 = false},
      {.name = "what follows the end mark is not read",
       .text = "\xC3\xA9\r\n\x1a\xFF",
       .line_ends = LineEnds::kDos,
       .utf8 = true},
      {.name = "a mark and ASCII",
       .text = mark + "a\r\n",
       .line_ends = LineEnds::kDos,
       .utf8 = true},
      {.name = "a mark and bytes that are not UTF-8",
       .text = mark + "\x82\n",
       .line_ends = LineEnds::kLinux,
       .utf8 = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool one_byte : {false, true}) {
      TextFileReader reader(one_byte ? std::unique_ptr<ByteSource>(new OneByteSource(c.text))
                                     : std::make_unique<StringSource>(c.text));
      while (!reader.AtEndOfFile()) reader.ReadTextLine();
      EXPECT_EQ(reader.Kind().line_ends, c.line_ends) << one_byte;
      EXPECT_EQ(reader.Kind().Utf8(), c.utf8) << one_byte;
      EXPECT_EQ(reader.Kind().byte_order_mark, c.text.starts_with(mark)) << one_byte;
    }
  }
}

// Line ends are marked 64 bytes at a time, and long runs of plain bytes scanned sixteen at a
// time, four blocks at once for any low control code: a line end, a character above ASCII
// and a tab (a control code that ends nothing), found at every place of the first windows
// and blocks, in a Linux and in a DOS file.
TEST(TextFile, LineEndsAndCharactersAtEveryPlaceOfABlock) {
  struct End {
    const char* bytes;
    Strings linux_rest, dos_rest;  // the lines after "ab" and the line, in each kind of file
  } ends[] = {
      {"\r\n", {"yz"}, {"yz"}},
      {"\r", {"yz"}, {"yz"}},
      {"\n", {"yz"}, {}},  // in a DOS file the line feed and "yz" are part of the line
      {"\r\n\n", {"", "yz"}, {"yz"}},
      {"\x1a", {}, {}},
  };
  for (const char* first : {"ab\n", "ab\r\n"}) {
    const bool dos = first[2] == '\r';
    for (std::size_t length = 0; length <= 140; ++length) {
      // A character at every place of the first 100 bytes; further on only the line ends.
      const bool every_place = !dos && length <= 100;
      for (std::size_t at = every_place ? 0 : length; at <= length; ++at) {  // length: none
        for (std::string inner : {"\xC3\xA9", "\t"}) {
          if (at == length && inner[0] == '\t') continue;  // the same line again
          std::string line(length, 'x');
          if (at < length) line.replace(at, 1, inner);
          for (const End& end : ends) {
            if (at < length && std::strlen(end.bytes) > 1) continue;  // the sweep: one-byte ends
            SCOPED_TRACE(testing::Message() << dos << " " << length << " " << at << " "
                                            << inner[0] + 0 << " " << end.bytes[0] + 0);
            const bool mark = end.bytes[0] == '\x1a';
            // After the mark nothing is read, not even the character that stands in its block.
            std::string text = first + line + end.bytes + (mark ? "\xC3\xA9" : "yz");
            TextFileReader reader(std::make_unique<StringSource>(text));
            Strings lines;
            while (!reader.AtEndOfFile()) lines.emplace_back(reader.ReadTextLine());
            Strings expected = {"ab"};
            if (dos && end.bytes == std::string("\n")) {
              // Line feeds right after a CR are skipped; later ones are text.
              expected.push_back(line.empty() ? "yz" : line + "\nyz");
            } else if (!mark || !line.empty()) {  // the mark ends the data: no empty line
              expected.push_back(line);
            }
            const Strings& rest = dos ? end.dos_rest : end.linux_rest;
            expected.insert(expected.end(), rest.begin(), rest.end());
            EXPECT_EQ(lines, expected);
            EXPECT_EQ(reader.Kind().Utf8(), at < length && inner[0] != '\t');
          }
        }
      }
    }
  }
}

struct ReadLine {
  std::string text;
  int number;
  bool cut, line_feed;
  bool operator==(const ReadLine&) const = default;
};

std::vector<ReadLine> AllLines(std::unique_ptr<ByteSource> source, TextFileKind* kind) {
  TextFileReader reader(std::move(source));
  std::vector<ReadLine> lines;
  while (!reader.AtEndOfFile()) {
    std::string text(reader.ReadTextLine());
    lines.push_back({text, reader.LineNumber(), reader.LineWasCut(), reader.LineHeldLineFeed()});
  }
  *kind = reader.Kind();
  return lines;
}

// A file of several reads' worth, its lines of every length up to past 255 and with every
// kind of line end, reads the same in one read per buffer as in reads of a few bytes: the
// same lines, line numbers, cuts, line feeds and kind of file.
TEST(TextFile, LinesReadTheSameInReadsOfAnySize) {
  const char* const kEnds[] = {"\n", "\r\n", "\r", "\r\n\n\n", "\n\r", "\r\r"};
  for (const char* first : {"a\n", "a\r\n"}) {
    for (bool utf8 : {false, true}) {
      SCOPED_TRACE(testing::Message() << first[1] + 0 << " " << utf8);
      std::string text = first;
      for (std::size_t n = 0; text.size() < 300 * 1024; ++n) {
        std::string line((n * 37) % 300, static_cast<char>('a' + n % 26));
        if (utf8 && n % 7 == 0 && !line.empty()) line.replace(line.size() / 2, 1, "\xC3\xA9");
        text += line + kEnds[n % 6];
      }
      TextFileKind whole_kind, chopped_kind;
      std::vector<ReadLine> whole = AllLines(std::make_unique<StringSource>(text), &whole_kind);
      std::vector<ReadLine> chopped = AllLines(
          std::make_unique<ChoppedSource>(text, std::vector<std::size_t>{1, 7, 64, 3, 250}),
          &chopped_kind);
      EXPECT_GT(whole.size(), 1000u);
      EXPECT_TRUE(whole == chopped);
      EXPECT_EQ(whole_kind.line_ends, chopped_kind.line_ends);
      EXPECT_EQ(whole_kind.Utf8(), utf8);
      EXPECT_EQ(chopped_kind.Utf8(), utf8);
    }
  }
}

TEST(TextFile, AtEndOfFileBeforeAnEndMark) {
  TextFileReader reader(std::make_unique<StringSource>("a\r\x1a"));
  EXPECT_FALSE(reader.AtEndOfFile());
  EXPECT_EQ(reader.ReadTextLine(), "a");
  EXPECT_TRUE(reader.AtEndOfFile());
}

}  // namespace
}  // namespace dorvalis

#include "console/text_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/failure.h"
#include "console/scripted_console.h"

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
  while (!reader.AtEndOfFile()) lines.push_back(reader.ReadTextLine());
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
      {"carriage returns", "a\rb\r", {"a", "b"}},
      {"carriage return and line feed", "a\r\nb\r\n", {"a", "b"}},
      {"several line feeds after the return", "a\r\n\n\nb\r", {"a", "b"}},
      {"empty lines", "a\r\r\n\rb\r", {"a", "", "", "b"}},
      {"last line without a return", "a\r\nb", {"a", "b"}},
      {"later line feeds alone are text", "a\r\nb\nc\r\n\nd\n", {"a", "b\nc", "d\n"}},
      {"a return right after such a line feed is text", "x\ra\n\rb\rc", {"x", "a\n\rb", "c"}},
      {"end mark in the middle",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"end mark after a line end", "a\r\n\x1a\r\nb", {"a"}},
      {"empty file", "", {}},
      {"end mark first",
       "\x1a"
       "a\r\n",
       {}},
      {"300 characters in pieces of 255",
       x300 + "\r\nnext\r\n",
       {std::string(255, 'x'), std::string(45, 'x'), "next"}},
      {"exactly 255 characters",
       std::string(255, 'y') + "\r\nnext",
       {std::string(255, 'y'), "next"}},
      {"a line feed after 255 characters of a DOS file goes on in the next line",
       "a\r" + std::string(255, 'y') + "\nnext",
       {"a", std::string(255, 'y'), "\nnext"}},
      {"bytes above 127 kept", "\x84\xc4\xff\r\n", {"\x84\xc4\xff"}},
      // The first line end is a line feed: a Linux file.
      {"line feeds", "a\nb\n", {"a", "b"}},
      {"every kind of line end", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"empty lines of a Linux file", "a\n\nb\r\n\r\n\rc\n", {"a", "", "b", "", "", "c"}},
      {"300 characters of a Linux file",
       x300 + "\nnext\n",
       {std::string(255, 'x'), std::string(45, 'x'), "next"}},
      {"a line feed first after exactly 255 characters",
       std::string(255, 'y') + "\nnext\rlast",
       {std::string(255, 'y'), "next", "last"}},
      {"end mark in a Linux file", "a\nb\x1a\nc\n", {"a", "b"}},
      // The byte-order mark.
      {"mark skipped", mark + "-M\r\nA\r\n", {"-M", "A"}},
      {"mark before line feeds", mark + "-M\nA\n", {"-M", "A"}},
      {"mark alone", mark, {}},
      {"mark and end mark", mark + "\x1a", {}},
      {"part of a mark is text", "\xEF\xBB", {"\xEF\xBB"}},
      {"a mark later is text", "a\n" + mark + "b\n", {"a", mark + "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines<StringSource>(c.text), c.lines);
    EXPECT_EQ(Lines<OneByteSource>(c.text), c.lines);
  }
}

// Where each line starts in the file, and whether it was cut at 255.
TEST(TextFile, LineNumbersCountTheFilesLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<int, bool>> lines;
  } cases[] = {
      {"DOS", "a\r\n\r\nb\r\n\n\nc", {{1, false}, {2, false}, {3, false}, {4, false}}},
      {"a DOS line with line feeds is one line",
       "a\rb\nc\nd\re",
       {{1, false}, {2, false}, {3, false}}},
      {"Linux", "a\n\nb\r\nc\rd", {{1, false}, {2, false}, {3, false}, {4, false}, {5, false}}},
      {"a long line is one line in pieces",
       "a\n" + std::string(600, 'x') + "\nb",
       {{1, false}, {2, true}, {2, true}, {2, false}, {3, false}}},
      {"a full line that ends there is not cut",
       std::string(255, 'x') + "\r\nb",
       {{1, false}, {2, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFileReader reader(std::make_unique<OneByteSource>(c.text));
    std::vector<std::pair<int, bool>> lines;
    while (!reader.AtEndOfFile()) {
      reader.ReadTextLine();
      lines.emplace_back(reader.LineNumber(), reader.LineWasCut());
    }
    EXPECT_EQ(lines, c.lines);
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
      {"empty", "", LineEnds::kNotYetSeen, false},
      {"one line", "abc", LineEnds::kNotYetSeen, false},
      {"ASCII with CR LF", "a\r\nb\n", LineEnds::kDos, false},
      {"ASCII with LF", "a\nb\r\n", LineEnds::kLinux, false},
      {"an accent in UTF-8", "Caf\xC3\xA9\n", LineEnds::kLinux, true},
      {"arrow and four-byte character", "\xE2\x86\x92 \xF0\x9F\x98\x80\r\n", LineEnds::kDos, true},
      {"code page 437 accent", "Caf\x82\r\n", LineEnds::kDos, false},
      {"box characters", "\xDA\xC4\xBF\r\n", LineEnds::kDos, false},
      {"overlong form", "\xC0\xAF\n", LineEnds::kLinux, false},
      {"surrogate", "\xED\xA0\x80\n", LineEnds::kLinux, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80\n", LineEnds::kLinux, false},
      {"a character cut by a line end", "\xC3\n\xA9\n", LineEnds::kLinux, false},
      {"a character cut by the end", "a\n\xC3", LineEnds::kLinux, false},
      {"valid UTF-8 after a line cut at 255", std::string(254, 'x') + "\xC3\xA9\n",
       LineEnds::kLinux, true},
      {"what follows the end mark is not read", "\xC3\xA9\r\n\x1a\xFF", LineEnds::kDos, true},
      {"a mark and ASCII", mark + "a\r\n", LineEnds::kDos, true},
      {"a mark and bytes that are not UTF-8", mark + "\x82\n", LineEnds::kLinux, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFileReader reader(std::make_unique<OneByteSource>(c.text));
    while (!reader.AtEndOfFile()) reader.ReadTextLine();
    EXPECT_EQ(reader.Kind().line_ends, c.line_ends);
    EXPECT_EQ(reader.Kind().Utf8(), c.utf8);
    EXPECT_EQ(reader.Kind().byte_order_mark, c.text.starts_with(mark));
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

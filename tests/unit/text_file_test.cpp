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
  struct Case {
    const char* name;
    std::string text;
    Strings lines;
  } cases[] = {
      {"carriage returns", "a\rb\r", {"a", "b"}},
      {"carriage return and line feed", "a\r\nb\r\n", {"a", "b"}},
      {"several line feeds after the return", "a\r\n\n\nb\r", {"a", "b"}},
      {"empty lines", "a\r\r\n\rb\r", {"a", "", "", "b"}},
      {"last line without a return", "a\r\nb", {"a", "b"}},
      {"line feeds alone are text", "a\nb\n", {"a\nb\n"}},
      {"a return right after such a line feed is text", "a\n\rb\rc", {"a\n\rb", "c"}},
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
      {"bytes above 127 kept", "\x84\xc4\xff\r\n", {"\x84\xc4\xff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines<StringSource>(c.text), c.lines);
    EXPECT_EQ(Lines<OneByteSource>(c.text), c.lines);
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

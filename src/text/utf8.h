#pragma once
// UTF-8: the one encoder, the one decoder and the one check.
//
// The rule for bytes that are not UTF-8: a broken character is a byte that cannot begin a
// character (a stray continuation, C0, C1, F5-FF), or a lead byte with the continuation
// bytes after it that fit, up to the first that does not (a cut or overlong form, a
// surrogate, past U+10FFFF). Every reader of UTF-8 counts such a run as one unit.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dorvalis {

// Writes c (at most U+10FFFF) into out: the bytes written, 1 to 4.
std::size_t EncodeUtf8(char32_t c, char out[4]);
void AppendUtf8(std::string& out, char32_t c);

// Decodes the character at the front of text (not empty): the bytes it takes, and in *c
// the character, or nothing for a broken one.
std::size_t DecodeUtf8(std::string_view text, std::optional<char32_t>* c);
// Whether text (not empty) is the beginning of a character that more bytes may complete.
bool Utf8Incomplete(std::string_view text);
// Where the last character of text (not empty, made of whole characters) begins.
std::size_t Utf8LastCharacterStart(std::string_view text);

// Follows whether the bytes fed so far, in pieces of any size, are valid UTF-8.
class Utf8Scan {
 public:
  void Feed(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && !invalid_; ++i) {
      auto c = static_cast<unsigned char>(bytes[i]);
      if (c >= 0x80 || pending_ > 0) Step(c);
    }
  }
  // No character is open: ASCII bytes next need not be fed.
  bool AtCharacterStart() const { return pending_ == 0; }
  // A byte below 128, such as a line end: it cannot stand within a character.
  void FeedAscii() {
    if (pending_ > 0) invalid_ = true;
  }
  // Valid so far, with no character left open.
  bool Valid() const { return !invalid_ && pending_ == 0; }
  bool SawAboveAscii() const { return above_ascii_; }

 private:
  void Step(unsigned char c);

  std::size_t pending_ = 0;                 // continuation bytes still to come
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
  bool invalid_ = false;
  bool above_ascii_ = false;
};

}  // namespace dorvalis

#include "text/text.h"

#include <algorithm>
#include <optional>

#include "base/failure.h"
#include "text/utf8.h"

namespace dorvalis {

namespace {

constexpr std::string_view kElision = "...";

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The longest run of whole words that starts the text and is at most `count` long.
std::string_view LeadingWords(std::string_view text, std::size_t count) {
  if (count >= text.size()) return TrimBlanks(text);
  const std::size_t blank = text.rfind(' ', count);
  return blank == std::string_view::npos ? std::string_view() : TrimBlanks(text.substr(0, blank));
}

// The longest run of whole words that ends the text and is at most `count` long.
std::string_view TrailingWords(std::string_view text, std::size_t count) {
  if (count >= text.size()) return TrimBlanks(text);
  const std::size_t blank = text.find(' ', text.size() - count - 1);
  return blank == std::string_view::npos ? std::string_view() : TrimBlanks(text.substr(blank));
}

// The first and last characters with the elision between them, `width` in all.
std::string ElideInsideWords(std::string_view text, std::size_t width) {
  if (width < kElision.size()) return std::string(text.substr(0, width));
  const std::size_t head = (width - kElision.size()) / 2;
  const std::size_t tail = width - kElision.size() - head;
  return std::string(text.substr(0, head)) + std::string(kElision) +
         std::string(text.substr(text.size() - tail));
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

int FindText(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string NumberText(long number) {
  std::string text = number < 0 ? "-" : " ";
  // Built from the unsigned magnitude so that the smallest long has digits too.
  unsigned long magnitude =
      number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  return text + std::to_string(magnitude);
}

std::string FirstChars(std::string_view text, long count) {
  if (count < 0) throw ConsoleFailure("negative character count");
  return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string LastChars(std::string_view text, long count) {
  if (count < 0) throw ConsoleFailure("negative character count");
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
  return std::string(text.substr(text.size() - n));
}

std::string ElideMiddle(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  const std::size_t gap = kElision.size() + 2;  // the elision and a blank either side
  if (width < gap) return ElideInsideWords(text, width);
  const std::size_t room = width - gap;
  // Half the room for each side; what one side leaves unused goes to the other.
  std::string_view head = LeadingWords(text, (room + 1) / 2);
  const std::string_view tail = TrailingWords(text, room - head.size());
  head = LeadingWords(text, room - tail.size());
  if (head.empty() && tail.empty()) return ElideInsideWords(text, width);
  std::string elided(head);
  if (!head.empty()) elided += ' ';
  elided += kElision;
  if (!tail.empty()) elided += ' ';
  return elided += tail;
}

namespace {

// The length of the printable UTF-8 character at the front of bytes, 0 when there is none
// (a stray or cut byte, an overlong form, a surrogate, a C1 control).
std::size_t PrintableUtf8Length(std::string_view bytes) {
  std::optional<char32_t> c;
  std::size_t length = DecodeUtf8(bytes, &c);
  return c && *c >= 0xA0 ? length : 0;
}

void AppendCaretForm(unsigned char c, std::string& out) {
  if (c < 32 || c == 127) {
    out += '^';
    out += static_cast<char>(c ^ 0x40);
  } else {
    out += static_cast<char>(c);
  }
}

}  // namespace

std::string VisibleText(std::string_view bytes, bool utf8) {
  std::string out;
  while (!bytes.empty()) {
    auto c = static_cast<unsigned char>(bytes[0]);
    std::size_t printable = utf8 && c >= 0x80 ? PrintableUtf8Length(bytes) : 0;
    if (printable > 0) {
      out += bytes.substr(0, printable);
      bytes.remove_prefix(printable);
      continue;
    }
    if (c >= 0x80) out += "M-";
    AppendCaretForm(c & 0x7F, out);
    bytes.remove_prefix(1);
  }
  return out;
}

}  // namespace dorvalis

#include "text/utf8.h"

namespace dorvalis {

namespace {

// What a lead byte asks for: its continuation bytes, and the range of the first of them,
// which rules out overlong forms, surrogates and codes past U+10FFFF.
struct Lead {
  std::size_t continuations = 0;  // 0: the byte begins no character of two bytes or more
  unsigned char low = 0x80, high = 0xBF;
  char32_t bits = 0;  // the lead's share of the code
};

constexpr Lead LeadOf(unsigned char byte) {
  Lead lead;
  if (byte >= 0xC2 && byte <= 0xDF) {
    lead.continuations = 1;
    lead.bits = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    lead.continuations = 2;
    lead.bits = byte & 0x0Fu;
    if (byte == 0xE0) lead.low = 0xA0;
    if (byte == 0xED) lead.high = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    lead.continuations = 3;
    lead.bits = byte & 0x07u;
    if (byte == 0xF0) lead.low = 0x90;
    if (byte == 0xF4) lead.high = 0x8F;
  }
  return lead;
}

// The bytes from the front of text that belong to its character as far as they fit: all of
// a whole one, the lead and the good continuations of a broken or cut one.
std::size_t FittingBytes(std::string_view text, const Lead& lead) {
  unsigned char low = lead.low, high = lead.high;
  std::size_t i = 1;
  for (; i <= lead.continuations && i < text.size(); ++i) {
    auto next = static_cast<unsigned char>(text[i]);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
  }
  return i;
}

}  // namespace

std::size_t EncodeUtf8(char32_t c, char out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  std::size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  for (std::size_t i = length - 1; i > 0; --i, c >>= 6)
    out[i] = static_cast<char>(0x80 | (c & 0x3F));
  constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out[0] = static_cast<char>(kLeadMarks[length] | c);
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(c, bytes));
}

std::size_t DecodeUtf8(std::string_view text, std::optional<char32_t>* c) {
  auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) {
    *c = first;
    return 1;
  }
  const Lead lead = LeadOf(first);
  const std::size_t fitting = FittingBytes(text, lead);
  if (lead.continuations == 0 || fitting < 1 + lead.continuations) {
    *c = std::nullopt;
    return fitting;
  }
  char32_t code = lead.bits;
  for (std::size_t i = 1; i < fitting; ++i)
    code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  *c = code;
  return fitting;
}

bool Utf8Incomplete(std::string_view text) {
  const Lead lead = LeadOf(static_cast<unsigned char>(text[0]));
  return lead.continuations > 0 && text.size() <= lead.continuations &&
         FittingBytes(text, lead) == text.size();
}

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
  const Lead lead = LeadOf(c);
  if (lead.continuations == 0) {
    invalid_ = true;
    return;
  }
  pending_ = lead.continuations;
  low_ = lead.low;
  high_ = lead.high;
}

std::size_t Utf8LastCharacterStart(std::string_view text) {
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace dorvalis

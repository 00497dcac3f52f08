/*
 * Checks UTF-8 encoding and decoding, and the helpers that judge text arriving in parts. Encoder
 * and decoder are run against each other at the edges of each length, then broken input goes
 * through both the decoder and the incremental scan, which must agree. The last tests cover
 * characters that are cut off or split between two feeds.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace dorvalis {
namespace {

TEST(Utf8, EncodesEachLengthAtItsEdges) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'\x7f', "\x7f"},
      {U'\u0080', "\xc2\x80"},
      {U'\u07ff', "\xdf\xbf"},
      {U'\u0800', "\xe0\xa0\x80"},
      {U'\u2500', "\xe2\x94\x80"},
      {U'\uffff', "\xef\xbf\xbf"},
      {U'\U00010000', "\xf0\x90\x80\x80"},
      {U'\U0010ffff', "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& [c, bytes] : cases) {
    std::string out;
    AppendUtf8(out, c);
    EXPECT_EQ(out, bytes);
    std::optional<char32_t> decoded;
    // The decoder returns the bytes it used and hands the character over separately; an empty
    // optional would also fail the comparison with c below.
    EXPECT_EQ(DecodeUtf8(bytes, &decoded), bytes.size());
    EXPECT_EQ(decoded, c);
  }
}

// The one rule: a byte that begins nothing, or a lead with the continuations that fit, is
// one broken character; the decoder, the scan and the test for a cut character agree on it.
TEST(Utf8, OneRuleForBytesThatAreNotUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    // In "\xe2\x82z" the continuation fits its lead, so the two bytes are one broken character and
    // z follows: 2, 1. In "\xe0\x80\xaf" the \x80 does not fit after \xe0, so the lead stands
    // alone and both continuations are strays: 1, 1, 1.
    std::vector<std::size_t> lengths;  // of the characters, broken or whole, in turn
    std::vector<bool> whole;
  } cases[] = {
      {"ASCII and a character", "a\xc3\xa9", {1, 2}, {true, true}},
      {"a stray continuation", "\x80z", {1, 1}, {false, true}},
      {"bytes that begin nothing", "\xc0\xc1\xf5\xff", {1, 1, 1, 1}, {false, false, false, false}},
      {"a cut character before ASCII", "\xe2\x82z", {2, 1}, {false, true}},
      {"a cut character at the end", "\xf0\x9f\x98", {3}, {false}},
      {"an overlong form", "\xe0\x80\xaf", {1, 1, 1}, {false, false, false}},
      {"a surrogate", "\xed\xa0\x80", {1, 1, 1}, {false, false, false}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {1, 1, 1, 1}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> lengths;
    std::vector<bool> whole;
    // Broken input must also report at least one byte, or this loop would never end.
    for (std::string_view rest = c.bytes; !rest.empty();) {
      std::optional<char32_t> decoded;
      std::size_t length = DecodeUtf8(rest, &decoded);
      lengths.push_back(length);
      whole.push_back(decoded.has_value());
      rest.remove_prefix(length);
    }
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(whole, c.whole);
    Utf8Scan scan;
    scan.Feed(c.bytes.data(), c.bytes.size());
    // The scan must also be invalid when the bytes merely stop inside a character, as in
    // "\xf0\x9f\x98".
    EXPECT_EQ(scan.Valid(), std::find(whole.begin(), whole.end(), false) == whole.end());
  }
}

TEST(Utf8, ACharacterIsIncompleteOnlyWhileItsBytesFit) {
  EXPECT_TRUE(Utf8Incomplete("\xe2"));
  EXPECT_TRUE(Utf8Incomplete("\xe2\x82"));
  EXPECT_TRUE(Utf8Incomplete("\xf0\x9f\x98"));
  EXPECT_FALSE(Utf8Incomplete("\xe2\x82\xac"));  // whole
  // After \xe0 the second byte must be at least \xa0, so no further byte can complete this one.
  EXPECT_FALSE(Utf8Incomplete("\xe0\x80"));      // overlong already
  EXPECT_FALSE(Utf8Incomplete("\xe2z"));
  EXPECT_FALSE(Utf8Incomplete("\x80"));
  EXPECT_FALSE(Utf8Incomplete("a"));
}

TEST(Utf8, TheLastCharacterStartsAtItsLeadByte) {
  const struct {
    std::string_view text;
    std::size_t start;
  } cases[] = {
      {"a", 0}, {"ab", 1}, {"a\xc3\xa9", 1}, {"\xe2\x82\xac", 0}, {"x\xf0\x9f\x98\x80", 1}};
  for (const auto& c : cases) EXPECT_EQ(Utf8LastCharacterStart(c.text), c.start) << c.text;
}

TEST(Utf8Scan, FollowsACharacterSplitAcrossFeeds) {
  const std::string text = "x\xe2\x94\x80y";
  for (std::size_t split = 0; split <= text.size(); ++split) {
    Utf8Scan scan;
    scan.Feed(text.data(), split);
    // The three-byte character takes offsets 1 to 3, so only splits at 2 and 3 fall inside it.
    // Splits at 0 and at the full length make one of the two feeds empty.
    EXPECT_EQ(scan.AtCharacterStart(), split < 2 || split > 3) << split;
    scan.Feed(text.data() + split, text.size() - split);
    EXPECT_TRUE(scan.Valid()) << split;
    EXPECT_TRUE(scan.SawAboveAscii());
  }
  Utf8Scan cut;
  cut.Feed("\xe2\x94", 2);
  // FeedAscii gets no bytes, yet it must still break off the character left open by the feed
  // before it.
  cut.FeedAscii();  // a line end inside the character
  EXPECT_FALSE(cut.Valid());
}

}  // namespace
}  // namespace dorvalis

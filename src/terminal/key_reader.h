#pragma once
// Bytes from the terminal to whole keys, however the bytes were split across reads.
//
// A key is one of: a plain byte; a UTF-8 character (its bytes as they came); a CSI sequence (ESC [,
// parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E; the legacy
// mouse report ESC [ M takes three bytes more); an SS3 sequence (ESC O, the same way: mostly one
// final byte, with a modifier before it from some terminals); ESC and one
// character other than ESC (Alt+key); ESC and a whole CSI or SS3 sequence (Alt with a
// cursor or function key); ESC alone, once the escape delay has passed with nothing after
// it. ESC ESC with nothing after it is two ESC keys. A key string of the terminal's description
// that follows none of these forms (the Linux console's F1, ESC [ [ A) is one key too.
//
// The keys the keyboard had become their key strings, and an SGR mouse report a mouse key
// (MouseKey); every other one (modified keys, Alt+letter,
// Alt+cursor key, other mouse reports, focus and paste reports, unknown sequences) becomes
// the extended key kUnknownKey, which matches no command.
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.h"

namespace dorvalis {

// A key string of the terminal's description and the key it stands for.
using KeySequence = std::pair<std::string, KeyString>;

class KeyReader {
 public:
  // The terminal description's own sequences, beside the usual ones that always work.
  explicit KeyReader(std::vector<KeySequence> described = {});

  // Bytes as they were read.
  void Feed(std::string_view bytes);
  // The escape delay has passed without a byte: what is pending is complete as it stands.
  void Expire();

  bool HasKey() const { return !keys_.empty(); }
  KeyString TakeKey();
  // Bytes that wait for the rest of a sequence (then the escape delay counts).
  bool Pending() const { return !pending_.empty() || skipping_ != Skipping::kNo; }
  // Forgets every key and partial sequence (input that was meant for someone else).
  void Discard();

 private:
  // Takes whole keys off the front of pending_; with expired, a partial one as well.
  void Resolve(bool expired);
  // The length of the key at the front of input, 0 while it is incomplete; sets key.
  std::size_t NextKey(std::string_view input, bool expired, KeyString& key);
  std::size_t EscapeKey(std::string_view input, bool expired, KeyString& key);
  std::size_t AltSequenceKey(std::string_view input, bool expired, KeyString& key);
  // whole, when given, is set when the sequence ended as sequences end (not expired or cut).
  std::size_t SequenceKey(std::string_view input, bool expired, KeyString& key,
                          bool* whole = nullptr);
  static std::size_t Utf8Key(std::string_view input, bool expired, KeyString& key);
  // A described sequence that input begins with (its length), or 0; partial is set when
  // input is the beginning of a longer one.
  std::size_t DescribedKey(std::string_view input, KeyString& key, bool& partial) const;
  KeyString Meaning(std::string_view sequence) const;
  std::vector<KeySequence>::const_iterator FirstFrom(std::string_view text) const;
  // The described sequence that is exactly this one, if there is one.
  const KeySequence* Described(std::string_view sequence) const;
  const KeyString* LoneArrow(std::string_view bytes) const;

  std::vector<KeySequence> described_;  // in the order of their sequences
  std::size_t longest_described_ = 0;
  // The keys of ESC [ A-D and ESC O A-D, each complete on its own; empty where one is not.
  std::array<std::array<KeyString, 4>, 2> arrow_keys_;
  std::string pending_;  // bytes of an incomplete key
  // Inside an over-long CSI sequence, already handed over: in its parameters, or in its
  // intermediates (after which no parameter may come).
  enum class Skipping { kNo, kParameters, kIntermediates } skipping_ = Skipping::kNo;
  std::deque<KeyString> keys_;
};

// An SGR mouse report (ESC [ < button ; column ; row M or m) as a mouse key: a press of the
// left button, the wheel, or another report (a release, another button, with a modifier);
// what is not such a report is kUnknownKey.
KeyString SgrMouseKey(std::string_view sequence);

}  // namespace dorvalis

#include "terminal/key_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/utf8.h"

namespace dorvalis {

namespace {

constexpr char kEsc = 27;
// A CSI sequence longer than this is nothing a keyboard sends; the rest of it is skipped
// without being held.
constexpr std::size_t kMaxSequence = 64;

struct Known {
  std::string_view sequence;
  char code;  // extended code, or the character itself when plain
  bool plain = false;
};

// The sequences that every terminal's cursor and editing keys send, in both cursor-key
// modes, and those of the keypad in application mode.
constexpr std::array kKnown = {
    Known{"\x1b[A", scan::kUp},        Known{"\x1b[B", scan::kDown},
    Known{"\x1b[C", scan::kRight},     Known{"\x1b[D", scan::kLeft},
    Known{"\x1bOA", scan::kUp},        Known{"\x1bOB", scan::kDown},
    Known{"\x1bOC", scan::kRight},     Known{"\x1bOD", scan::kLeft},
    Known{"\x1bOx", scan::kUp},        Known{"\x1bOr", scan::kDown},
    Known{"\x1bOv", scan::kRight},     Known{"\x1bOt", scan::kLeft},
    Known{"\x1b[1~", scan::kHome},     Known{"\x1b[7~", scan::kHome},
    Known{"\x1b[H", scan::kHome},      Known{"\x1bOH", scan::kHome},
    Known{"\x1bOw", scan::kHome},      Known{"\x1b[4~", scan::kEnd},
    Known{"\x1b[8~", scan::kEnd},      Known{"\x1b[F", scan::kEnd},
    Known{"\x1bOF", scan::kEnd},       Known{"\x1bOq", scan::kEnd},
    Known{"\x1b[5~", scan::kPageUp},   Known{"\x1bOy", scan::kPageUp},
    Known{"\x1b[6~", scan::kPageDown}, Known{"\x1bOs", scan::kPageDown},
    Known{"\x1b[2~", scan::kInsert},   Known{"\x1bOp", scan::kInsert},
    Known{"\x1b[3~", scan::kDelete},   Known{"\x1bOn", scan::kDelete},
    Known{"\x1bOM", kEnter, true},     Known{"\x1bOP", scan::kF1},
    Known{"\x1bOQ", scan::kF1 + 1},    Known{"\x1bOR", scan::kF1 + 2},
    Known{"\x1bOS", scan::kF1 + 3},    Known{"\x1b[11~", scan::kF1},
    Known{"\x1b[12~", scan::kF1 + 1},  Known{"\x1b[13~", scan::kF1 + 2},
    Known{"\x1b[14~", scan::kF1 + 3},  Known{"\x1b[15~", scan::kF1 + 4},
    Known{"\x1b[17~", scan::kF1 + 5},  Known{"\x1b[18~", scan::kF1 + 6},
    Known{"\x1b[19~", scan::kF1 + 7},  Known{"\x1b[20~", scan::kF1 + 8},
    Known{"\x1b[21~", scan::kF1 + 9},  Known{"\x1b[23~", scan::kF11},
    Known{"\x1b[24~", scan::kF11 + 1},
};

bool IsParameter(unsigned char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x2F;
}
bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// The key string of one byte that stands alone.
KeyString PlainKey(unsigned char c) {
  switch (c) {
    case 0:
      return ExtendedKey(scan::kCtrlAt);  // Ctrl+@, as the PC keyboard gave it
    case '\r':
    case '\n':
      return kEnterKey;
    case 8:
    case 127:
      return kBackspaceKey;
    default:
      return CharacterKey(static_cast<char>(c));
  }
}

// In the order of their sequences, so that a key looks at a few of them rather than all;
// a sequence given twice keeps its first meaning.
std::vector<KeySequence> InSequenceOrder(std::vector<KeySequence> given) {
  std::vector<std::pair<std::string_view, std::size_t>> order;
  order.reserve(given.size());
  for (std::size_t i = 0; i < given.size(); ++i) order.emplace_back(given[i].first, i);
  std::sort(order.begin(), order.end());  // by sequence, then by place
  std::vector<KeySequence> sorted;
  sorted.reserve(given.size());
  for (const auto& [sequence, place] : order)
    if (sorted.empty() || sorted.back().first != sequence)
      sorted.push_back(std::move(given[place]));
  return sorted;
}

}  // namespace

KeyReader::KeyReader(std::vector<KeySequence> described) : described_(std::move(described)) {
  // Only sequences that begin like an escape sequence are worth looking at; a described
  // single byte (Backspace as DEL) means what the plain byte means anyway.
  std::erase_if(described_, [](const KeySequence& k) {
    return k.first.size() < 2 || k.first[0] != kEsc || k.second.empty();
  });
  // The Linux console's F1-F5, whatever TERM says: they fall outside the CSI form, so they
  // are looked for as described sequences are.
  for (int n = 0; n < 5; ++n)
    described_.emplace_back(std::string("\x1b[[") + static_cast<char>('A' + n), FunctionKey(n + 1));
  described_ = InSequenceOrder(std::move(described_));
  for (const KeySequence& sequence : described_)
    longest_described_ = std::max(longest_described_, sequence.first.size());
  // The arrows as most terminals send them, each read on its own: their keys found once here.
  for (std::size_t form = 0; form < 2; ++form) {
    for (std::size_t arrow = 0; arrow < 4; ++arrow) {
      const char sequence[] = {kEsc, "[O"[form], static_cast<char>('A' + arrow)};
      KeyString key;
      if (EscapeKey(std::string_view(sequence, 3), false, key) == 3)
        arrow_keys_[form][arrow] = std::move(key);
    }
  }
}

// An arrow read on its own and nothing pending: the key, without the lookups.
const KeyString* KeyReader::LoneArrow(std::string_view bytes) const {
  if (bytes.size() != 3 || bytes[0] != kEsc || !pending_.empty()) return nullptr;
  if (bytes[1] != '[' && bytes[1] != 'O') return nullptr;
  if (bytes[2] < 'A' || bytes[2] > 'D') return nullptr;
  const KeyString& key = arrow_keys_[bytes[1] == 'O'][bytes[2] - 'A'];
  return key.empty() ? nullptr : &key;
}

// The first described sequence not before text.
std::vector<KeySequence>::const_iterator KeyReader::FirstFrom(std::string_view text) const {
  return std::lower_bound(
      described_.begin(), described_.end(), text,
      [](const KeySequence& described, std::string_view t) { return described.first < t; });
}

const KeySequence* KeyReader::Described(std::string_view sequence) const {
  auto found = FirstFrom(sequence);
  return found != described_.end() && found->first == sequence ? &*found : nullptr;
}

void KeyReader::Feed(std::string_view bytes) {
  if (skipping_ == Skipping::kNo) {
    if (const KeyString* arrow = LoneArrow(bytes)) return keys_.push_back(*arrow);
  }
  std::size_t start = 0;
  // The rest of an over-long sequence, already handed over as one key; it ends as any
  // CSI sequence ends.
  while (skipping_ != Skipping::kNo && start < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[start]);
    if (IsParameter(c) && skipping_ == Skipping::kParameters) {
      ++start;
    } else if (IsIntermediate(c)) {
      skipping_ = Skipping::kIntermediates;
      ++start;
    } else {
      skipping_ = Skipping::kNo;
      if (IsFinal(c)) ++start;
    }
  }
  pending_.append(bytes.substr(start));
  Resolve(false);
}

void KeyReader::Expire() {
  skipping_ = Skipping::kNo;  // the rest of an over-long sequence is not coming any more
  Resolve(true);
}

KeyString KeyReader::TakeKey() {
  if (keys_.empty()) return {};
  KeyString key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyReader::Discard() {
  pending_.clear();
  skipping_ = Skipping::kNo;
  keys_.clear();
}

void KeyReader::Resolve(bool expired) {
  std::string_view input(pending_);
  while (!input.empty() && skipping_ == Skipping::kNo) {
    KeyString key;
    std::size_t length = NextKey(input, expired, key);
    if (length == 0) break;
    keys_.push_back(std::move(key));
    input.remove_prefix(length);
  }
  pending_.erase(0, pending_.size() - input.size());
}

std::size_t KeyReader::NextKey(std::string_view input, bool expired, KeyString& key) {
  auto first = static_cast<unsigned char>(input[0]);
  if (first == kEsc) return EscapeKey(input, expired, key);
  if (first >= 0x80) return Utf8Key(input, expired, key);
  key = PlainKey(first);
  return 1;
}

std::size_t KeyReader::Utf8Key(std::string_view input, bool expired, KeyString& key) {
  if (!expired && Utf8Incomplete(input)) return 0;
  std::optional<char32_t> c;
  std::size_t length = DecodeUtf8(input, &c);
  // The bytes typed, a broken character's as well: what they mean is for whoever takes the
  // key.
  key = KeyString(input.substr(0, length));
  return length;
}

std::size_t KeyReader::EscapeKey(std::string_view input, bool expired, KeyString& key) {
  bool partial = false;
  if (std::size_t length = DescribedKey(input, key, partial); length > 0) return length;
  if (partial && !expired) return 0;
  const std::size_t size = input.size();
  if (size == 1) {
    if (!expired) return 0;
    key = kEscapeKey;
    return 1;
  }
  auto second = static_cast<unsigned char>(input[1]);
  if (second == kEsc) return AltSequenceKey(input, expired, key);
  // SS3 (ESC O) is read like CSI: terminals put a modifier before its final byte too.
  if (second == '[' || second == 'O') return SequenceKey(input, expired, key);
  // Alt and a character: one key of no meaning, whole even when the character is UTF-8.
  if (second >= 0x80) {
    KeyString character;
    std::size_t length = Utf8Key(input.substr(1), expired, character);
    if (length == 0) return 0;
    key = kUnknownKey;
    return 1 + length;
  }
  key = kUnknownKey;
  return 2;
}

// ESC and then a whole sequence: Alt with that key (PuTTY and urxvt send Alt+Up as
// ESC ESC [A), one key of no meaning. Anything else leaves the first ESC a key of its own.
std::size_t KeyReader::AltSequenceKey(std::string_view input, bool expired, KeyString& key) {
  std::string_view rest = input.substr(1);
  KeyString inner;
  bool partial = false;
  bool whole = false;
  std::size_t length = DescribedKey(rest, inner, partial);
  if (length > 0) {
    whole = true;
  } else if (partial && !expired) {
    return 0;
  } else if (rest.size() == 1) {
    if (!expired) return 0;
  } else if (rest[1] == '[' || rest[1] == 'O') {
    length = SequenceKey(rest, expired, inner, &whole);
    if (length == 0) return 0;
  }
  if (whole) {
    key = kUnknownKey;
    return 1 + length;
  }
  key = kEscapeKey;
  return 1;
}

std::size_t KeyReader::SequenceKey(std::string_view input, bool expired, KeyString& key,
                                   bool* whole) {
  if (whole) *whole = false;
  const std::size_t size = input.size();
  std::size_t i = 2;
  while (i < size && IsParameter(static_cast<unsigned char>(input[i]))) ++i;
  std::size_t intermediates = i;
  while (i < size && IsIntermediate(static_cast<unsigned char>(input[i]))) ++i;
  if (i == size) {
    if (!expired && size <= kMaxSequence) return 0;
    key = kUnknownKey;
    // Too long to be Alt's: the ESC before it stays a key, and the sequence is read again.
    if (whole) return size;
    // Too long to hold: handed over now, the rest skipped as it arrives.
    if (!expired) skipping_ = i > intermediates ? Skipping::kIntermediates : Skipping::kParameters;
    return size;
  }
  if (!IsFinal(static_cast<unsigned char>(input[i]))) {
    key = kUnknownKey;  // broken off by a byte that starts something else
    return i;
  }
  std::size_t length = i + 1;
  if (length == 3 && input[1] == '[' && input[2] == 'M') {
    // The legacy mouse report: button, column and row as three raw bytes.
    if (size < 6 && !expired) return 0;
    key = kUnknownKey;
    if (whole) *whole = size >= 6;
    return std::min<std::size_t>(6, size);
  }
  key = Meaning(input.substr(0, length));
  // However it was split, a sequence longer than can be held is never Alt's (see above).
  if (whole) *whole = length <= kMaxSequence;
  return length;
}

std::size_t KeyReader::DescribedKey(std::string_view input, KeyString& key, bool& partial) const {
  // A longer sequence that begins with all of the input sorts right after the input itself.
  auto next = FirstFrom(input);
  while (next != described_.end() && next->first == input) ++next;
  if (next != described_.end() && next->first.starts_with(input)) partial = true;
  for (std::size_t length = std::min(input.size(), longest_described_); length >= 2; --length) {
    std::string_view sequence = input.substr(0, length);
    if (Described(sequence)) {
      key = Meaning(sequence);
      return length;
    }
  }
  return 0;
}

KeyString KeyReader::Meaning(std::string_view sequence) const {
  for (const Known& known : kKnown)
    if (known.sequence == sequence)
      return known.plain ? CharacterKey(known.code) : ExtendedKey(known.code);
  if (const KeySequence* described = Described(sequence)) return described->second;
  if (sequence.starts_with("\x1b[<")) return SgrMouseKey(sequence);
  return kUnknownKey;
}

KeyString SgrMouseKey(std::string_view sequence) {
  // ESC [ < button ; column ; row, then M for a press or m for a release.
  int numbers[3] = {0, 0, 0};
  std::size_t i = 3;
  for (int n = 0; n < 3; ++n) {
    std::size_t first = i;
    while (i < sequence.size() && sequence[i] >= '0' && sequence[i] <= '9' && i - first < 5)
      numbers[n] = numbers[n] * 10 + (sequence[i++] - '0');
    bool last = n == 2;
    if (i == first || i >= sequence.size() ||
        !(last ? sequence[i] == 'M' || sequence[i] == 'm' : sequence[i] == ';'))
      return kUnknownKey;  // not a report
    ++i;
  }
  if (i != sequence.size()) return kUnknownKey;
  const int button = numbers[0], column = numbers[1], row = numbers[2];
  MouseAction action = MouseAction::kOther;
  if (sequence.back() == 'M') {
    // The left button pressed and the wheel, without Shift, Alt or Ctrl.
    if (button == 0) action = MouseAction::kClick;
    if (button == 64) action = MouseAction::kWheelUp;
    if (button == 65) action = MouseAction::kWheelDown;
  }
  return MouseKey(action, column, row);
}

}  // namespace dorvalis

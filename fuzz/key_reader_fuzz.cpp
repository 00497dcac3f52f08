// The key reader on any bytes, split anywhere across reads: no crash, and the same keys
// whatever the split.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/key_reader.h"

namespace {

std::vector<dorvalis::KeyString> Keys(dorvalis::KeyReader& reader) {
  std::vector<dorvalis::KeyString> keys;
  while (reader.HasKey()) keys.push_back(reader.TakeKey());
  return keys;
}

const std::vector<dorvalis::KeySequence> kDescribed = {{"\x1b[[A", dorvalis::FunctionKey(1)},
                                                       {"\x1b[1~", dorvalis::KeyHome},
                                                       {"\x1bOw", dorvalis::KeyHome},
                                                       {"\x1b[25~", dorvalis::ExtendedKey(84)}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the places of up to two splits; the rest is the input.
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t first = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  std::size_t second =
      first + (bytes.size() - first == 0 ? 0 : data[1] % (bytes.size() - first + 1));

  dorvalis::KeyReader whole(kDescribed);
  whole.Feed(bytes);
  whole.Expire();
  std::vector<dorvalis::KeyString> expected = Keys(whole);

  dorvalis::KeyReader split(kDescribed);
  std::vector<dorvalis::KeyString> keys;
  split.Feed(bytes.substr(0, first));
  for (auto& key : Keys(split)) keys.push_back(key);
  split.Feed(bytes.substr(first, second - first));
  for (auto& key : Keys(split)) keys.push_back(key);
  split.Feed(bytes.substr(second));
  split.Expire();
  for (auto& key : Keys(split)) keys.push_back(key);

  if (keys != expected) std::abort();
  for (const auto& key : keys)
    if (key.empty()) std::abort();
  if (split.Pending()) std::abort();
  return 0;
}

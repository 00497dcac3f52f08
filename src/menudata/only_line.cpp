#include "menudata/only_line.h"

#include <fnmatch.h>

#include <algorithm>
#include <string>

namespace dorvalis {

namespace {

constexpr std::string_view kOnly = "#@only";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The next word of the text, blanks before it taken off; empty at the end.
std::string_view NextWord(std::string_view& text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::string_view word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

// The names of "a,b,,c": empty ones left out.
void AddNames(std::string_view names, std::vector<std::string_view>& to) {
  while (!names.empty()) {
    std::size_t comma = names.find(',');
    std::string_view name = names.substr(0, comma);
    if (!name.empty()) to.push_back(name);
    names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
  }
}

bool Has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Host names do not tell case apart.
bool HostMatches(std::string_view pattern, const std::string& host) {
  return ::fnmatch(std::string(pattern).c_str(), host.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

bool IsOnlyLine(std::string_view line) {
  return line.starts_with(kOnly) && (line.size() == kOnly.size() || IsBlank(line[kOnly.size()]));
}

OnlyLine ParseOnlyLine(std::string_view line) {
  OnlyLine only;
  std::string_view rest = line.substr(std::min(line.size(), kOnly.size()));
  bool any = false;
  for (std::string_view word; !(word = NextWord(rest)).empty();) {
    any = true;
    const std::size_t equals = word.find('=');
    const std::string_view kind = word.substr(0, equals);
    std::vector<std::string_view>* names = kind == "user"    ? &only.users
                                           : kind == "group" ? &only.groups
                                           : kind == "host"  ? &only.hosts
                                                             : nullptr;
    const std::size_t before = names ? names->size() : 0;
    if (names && equals != std::string_view::npos) AddNames(word.substr(equals + 1), *names);
    if (!names || names->size() == before) only.unreadable.push_back(word);
  }
  only.no_condition = !any;
  return only;
}

bool OnlyLine::Holds(const MenuViewer& viewer) const {
  if (no_condition || !unreadable.empty()) return false;
  if (!users.empty() && std::none_of(users.begin(), users.end(), [&](std::string_view user) {
        return !viewer.user.empty() && user == viewer.user;
      }))
    return false;
  if (!groups.empty() && std::none_of(groups.begin(), groups.end(), [&](std::string_view group) {
        return Has(viewer.groups, group);
      }))
    return false;
  return hosts.empty() || std::any_of(hosts.begin(), hosts.end(), [&](std::string_view host) {
           return HostMatches(host, viewer.host);
         });
}

}  // namespace dorvalis

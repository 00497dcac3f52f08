#pragma once
// Who the menus are shown to. A "#@only" line of a menu file shows the menu or item after it
// to some accounts or machines only: by the account's name, its groups, the host's name.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dorvalis {

struct MenuViewer {
  std::string user;                 // the login name; empty when the account has none
  std::vector<std::string> groups;  // the names of its primary and supplementary groups
  std::string host;                 // this machine's host name
};

// The viewer, looked up when first asked: only a file with "#@only" lines asks, so that a
// menu without them reads no account database.
class MenuViewerLookup {
 public:
  MenuViewerLookup() = default;  // no one: no name, no group, no host
  explicit MenuViewerLookup(std::function<MenuViewer()> look_up) : look_up_(std::move(look_up)) {}
  explicit MenuViewerLookup(MenuViewer viewer) : viewer_(std::move(viewer)) {}

  const MenuViewer& Viewer() {
    if (!viewer_) viewer_ = look_up_ ? look_up_() : MenuViewer{};
    return *viewer_;
  }

 private:
  std::function<MenuViewer()> look_up_;
  std::optional<MenuViewer> viewer_;
};

// What this machine knows of account and group names, for the menu file check.
class AccountNames {
 public:
  virtual ~AccountNames() = default;
  virtual bool KnowsUser(const std::string& name) = 0;
  virtual bool KnowsGroup(const std::string& name) = 0;
};

}  // namespace dorvalis

#pragma once
// Accounts and groups as the name service gives them (passwd and group: files, LDAP, sssd),
// for the "#@only" lines of menu files.
//
// The program is linked statically, and the name service's libraries would be loaded at run
// time into it, with a second C library of the version installed then (about 2 MiB more in
// the menu's memory, and a load that fails after an upgrade of the C library). So the
// system's own tools ask: id, whose groups of an account are getgrouplist's, and getent.
#include <map>
#include <string>

#include "console/menu_viewer.h"

namespace dorvalis {

// The viewer that the account `user` is on this machine: its login name, the names of its
// primary and supplementary groups (as a login gets them), and the host name. False, with
// the cause, when the name service knows no such account.
bool LookUpViewer(const std::string& user, MenuViewer* viewer, std::string* cause);

// This process's real user. An id with no account has no name, and this process's groups.
MenuViewer CurrentViewer();

// The name service's answers, each name asked once; past the first 256 names of a kind, a
// name is taken as known without asking, so that a huge file costs a bounded time.
class NameServiceAccounts : public AccountNames {
 public:
  bool KnowsUser(const std::string& name) override;
  bool KnowsGroup(const std::string& name) override;

 private:
  std::map<std::string, bool> users_, groups_;
};

}  // namespace dorvalis

// Accounts and groups as the machine's name service gives them, for "#@only" lines.
#include "system/accounts.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/test_account.h"

namespace dorvalis {
namespace {

std::string ThisHost() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An account made for the test, in a group of its own and one more: both are its groups.
TEST(Accounts, AnAccountsGroupsAreItsPrimaryAndSupplementaryOnes) {
  testing::TestAccount account;
  if (!account.Usable()) GTEST_SKIP() << account.WhyNot();
  const std::string group = account.Name() + "-x";
  ASSERT_EQ(
      std::system(
          ("groupadd " + group + " && usermod -a -G " + group + " " + account.Name()).c_str()),
      0);
  MenuViewer viewer;
  std::string cause;
  const bool found = LookUpViewer(account.Name(), &viewer, &cause);
  std::system(("groupdel " + group).c_str());
  ASSERT_TRUE(found) << cause;
  EXPECT_EQ(viewer.user, account.Name());
  EXPECT_TRUE(Holds(viewer.groups, account.Name()));
  EXPECT_TRUE(Holds(viewer.groups, group));
  EXPECT_EQ(viewer.host, ThisHost());
}

TEST(Accounts, ThisProcessAndUnknownNames) {
  const passwd* me = ::getpwuid(::getuid());
  ASSERT_NE(me, nullptr);
  const group* my_group = ::getgrgid(me->pw_gid);
  ASSERT_NE(my_group, nullptr);
  const MenuViewer viewer = CurrentViewer();
  EXPECT_EQ(viewer.user, me->pw_name);
  EXPECT_TRUE(Holds(viewer.groups, my_group->gr_name));
  EXPECT_EQ(viewer.host, ThisHost());

  MenuViewer unknown;
  std::string cause;
  EXPECT_FALSE(LookUpViewer("no-such-account-here", &unknown, &cause));
  EXPECT_EQ(cause, "no such account on this machine");

  NameServiceAccounts names;
  EXPECT_TRUE(names.KnowsUser(me->pw_name));
  EXPECT_TRUE(names.KnowsGroup(my_group->gr_name));
  EXPECT_FALSE(names.KnowsUser("no-such-account-here"));
  EXPECT_FALSE(names.KnowsGroup("no-such-group-here"));
  EXPECT_FALSE(names.KnowsGroup("no-such-group-here"));  // the answer remembered
}

// A file of any size asks about a bounded number of names: past 256 of a kind, unasked.
TEST(Accounts, OnlyTheFirstNamesOfAKindAreAsked) {
  NameServiceAccounts names;
  for (int i = 1; i <= 256; ++i)
    ASSERT_FALSE(names.KnowsUser("no-such-account-" + std::to_string(i))) << i;
  EXPECT_TRUE(names.KnowsUser("no-such-account-257"));
  EXPECT_FALSE(names.KnowsUser("no-such-account-1"));
  EXPECT_FALSE(names.KnowsGroup("no-such-group-1"));
}

}  // namespace
}  // namespace dorvalis

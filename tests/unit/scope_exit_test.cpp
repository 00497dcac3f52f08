/*
 * Checks that a ScopeExit runs its clean-up whether its block ends normally or by an exception,
 * and which failure reaches the caller when the clean-up itself throws.
 */
#include "base/scope_exit.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace dorvalis {
namespace {

TEST(ScopeExit, CleansUpOnEveryWayOut) {
  int cleaned = 0;
  {
    ScopeExit guard([&] { ++cleaned; });
  }
  EXPECT_EQ(cleaned, 1);
  EXPECT_THROW(
      {
        ScopeExit guard([&] { ++cleaned; });
        throw ConsoleFailure("read failed");
      },
      ConsoleFailure);
  EXPECT_EQ(cleaned, 2);
}

TEST(ScopeExit, TheCleanUpsFailureTravelsUnlessAnotherIsOnItsWay) {
  auto failing_clean_up = [] { throw ConsoleFailure("clean-up failed"); };
  EXPECT_THROW({ ScopeExit guard(failing_clean_up); }, ConsoleFailure);
  std::string caught;
  try {
    // The throw below unwinds through this guard, so its failure must be swallowed: a second
    // exception leaving a destructor during unwinding would end the program.
    ScopeExit guard(failing_clean_up);
    throw ConsoleFailure("the first failure");
  } catch (const ConsoleFailure& failure) {
    caught = failure.what();
  }
  EXPECT_EQ(caught, "the first failure");
}

}  // namespace
}  // namespace dorvalis

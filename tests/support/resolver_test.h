#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/beneath_resolvers.h"

namespace mv::test {

// A test run once with each way of resolving beneath a directory:
//   class Fixture : public test::ResolverTest {};
//   INSTANTIATE_TEST_SUITE_P(Resolvers, Fixture, testing::ValuesIn(test::kBothResolvers),
//                            test::ResolverTestName);
// The kernel's way is skipped on a host without it (no openat2); a fixture's own SetUp
// calls this one first and returns when IsSkipped().
class ResolverTest : public testing::TestWithParam<BeneathResolver> {
 protected:
  void SetUp() override;
};

std::string ResolverTestName(const testing::TestParamInfo<BeneathResolver>& info);

}  // namespace mv::test

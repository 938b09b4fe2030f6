/*
 * Skips the kernel variant of a parameterized test where a probe on the root directory fails, and
 * names the variants.
 */
#include "tests/support/resolver_test.h"

#include <fcntl.h>

#include "platform/unique_fd.h"

namespace mv::test {

void ResolverTest::SetUp() {
  if (GetParam() != BeneathResolver::kKernel) return;
  // O_PATH is enough, as the directory only serves as a starting point.
  const UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root.valid());
  if (!KernelResolvesBeneath(root.get())) GTEST_SKIP() << "no openat2 on this host";
}

std::string ResolverTestName(const testing::TestParamInfo<BeneathResolver>& info) {
  return ResolverName(info.param);
}

}  // namespace mv::test

/*
 * Checks the fields of a RunEnd one by one against an expected extractor error.
 */
#include "tests/support/install_failure.h"

#include <gtest/gtest.h>

namespace mv::test {

void ExpectInstallFailure(const std::optional<RunEnd>& end, uint16_t number) {
  // A fatal check, since the lines below read through `end`.
  ASSERT_TRUE(end.has_value()) << "the run did not end; expected error " << number;
  EXPECT_EQ(end->exit_code, number);
  EXPECT_TRUE(end->error_line);
  EXPECT_EQ(end->place.module, 0x0002);
  EXPECT_NE(end->place.site, 0);
}

}  // namespace mv::test

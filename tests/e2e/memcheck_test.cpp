// The real program under valgrind memcheck for a few hundred frames, with
// placements, camera moves and an error box: tests/drivers/memcheck.sh does the run,
// and stops it only when it stalls, so a busy machine cannot fail it.

#include <gtest/gtest.h>

#include <string>

#include "support/app_run.h"

namespace {

TEST(Memcheck, AFewHundredFramesWithPlacementsHaveNoMemoryErrors) {
  int status = -1;
  const std::string output =
      RunCommand(std::string("BUILD='") + TENDWELL_BINARY_DIR + "' '" + TENDWELL_SOURCE_DIR +
                     "/tests/drivers/memcheck.sh' 2>&1",
                 &status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << output;
}

}  // namespace

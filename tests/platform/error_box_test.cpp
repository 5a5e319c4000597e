#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Without a display the text goes to standard error alone and the caller goes
// on as if the box had been dismissed; FLTK must not be asked to open one, as
// its failure would end the process.
TEST(ErrorBoxDeathTest, WithoutADisplayWritesStandardErrorAndReturns) {
  const char* displays[] = {nullptr, "", ":4095"};
  for (const char* display : displays) {
    SCOPED_TRACE(display == nullptr ? "unset" : display);
    EXPECT_EXIT(
        {
          if (display == nullptr) {
            unsetenv("DISPLAY");
          } else {
            setenv("DISPLAY", display, 1);
          }
          ShowErrorBox("no food here @ line 3 & more");
          ShowErrorBox("second");
          std::exit(7);
        },
        testing::ExitedWithCode(7),
        testing::Eq(std::string("no food here @ line 3 & more\nsecond\n")));
  }
}

}  // namespace

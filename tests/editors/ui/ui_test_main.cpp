// The entry of the editor's window tests. Listing the tests needs no display,
// so each test starts the window toolkit itself, in a process of its own.
#include <gtest/gtest.h>

#include "support/ui/ToolkitAssertions.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vellamora::test::FailTestsOnToolkitAssertions();
  return RUN_ALL_TESTS();
}

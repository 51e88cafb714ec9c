#include "support/TestProgramEnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vellamora::test {

void EndTestProgram(const std::string& message) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
  std::fprintf(stderr, "\nFailure\n%s\n[  FAILED  ] %s\n", message.c_str(), name.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace vellamora::test

#pragma once
// The end of a test program that cannot go on safely.
#include <functional>
#include <string>

namespace vellamora::test {

// Ends the test program at once as a failure of the running test, with the
// message: for a body that cannot be left behind, as it works on what the
// test's own frame holds. What is to be done before such an end is done first.
[[noreturn]] void EndTestProgram(const std::string& message);

// While it lives, the action is done before the test program ends that way:
// the servers a test started are stopped, as the test would have stopped them.
class AtTestProgramEnd {
 public:
  explicit AtTestProgramEnd(std::function<void()> action);
  ~AtTestProgramEnd();
  AtTestProgramEnd(const AtTestProgramEnd&) = delete;
  AtTestProgramEnd& operator=(const AtTestProgramEnd&) = delete;

 private:
  std::function<void()> action_;
};

}  // namespace vellamora::test

#pragma once
// The end of a test program that cannot go on safely.
#include <string>

namespace vellamora::test {

// Ends the test program at once as a failure of the running test, with the
// message: for a body that cannot be left behind, as it works on what the
// test's own frame holds.
[[noreturn]] void EndTestProgram(const std::string& message);

}  // namespace vellamora::test

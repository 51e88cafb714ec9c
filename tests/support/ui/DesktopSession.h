#pragma once
// What a desktop session gives the window toolkit besides a display.

namespace vellamora::test {

// A session bus of the test process's own (support/PrivateSessionBus.h),
// with the toolkit's settings read from where the bus's settings service
// keeps them, not from the machine's user. Once for the process, before the
// toolkit starts.
void JoinPrivateDesktopSession();

// Connects to the display named by DISPLAY and stays connected for the
// process's life, so that the display cannot reset under the toolkit; false,
// with the display and the reason on the test's output, when it takes no
// connection. The toolkit, given no display, ends the process with a trap
// before its start can fail.
bool DisplayAnswers();

}  // namespace vellamora::test

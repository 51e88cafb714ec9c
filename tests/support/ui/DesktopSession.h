#pragma once
// What a desktop session gives the window toolkit besides a display.

namespace vellamora::test {

// A session bus of the test process's own (support/PrivateSessionBus.h),
// with the toolkit's settings read from where the bus's settings service
// keeps them, not from the machine's user. Once for the process, before the
// toolkit starts.
void JoinPrivateDesktopSession();

}  // namespace vellamora::test

#pragma once
// Whether some work takes lock kind 5 of the lock manager: it runs on a
// thread of its own while another thread holds that lock for a while.
#include <functional>

namespace vellamora::test {

// True when the work ended only after the hold ended, as work that takes
// the lock must. A lock manager is made for the call when there is none.
bool WaitsForLockKind5(const std::function<void()>& work);

}  // namespace vellamora::test

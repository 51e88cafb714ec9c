#pragma once

namespace vellamora::test {

// True when the toolkit started on a display; window tests skip without one.
bool HaveDisplay();

}  // namespace vellamora::test

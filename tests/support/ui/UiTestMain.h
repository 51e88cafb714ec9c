#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

class CCorvantApp;

namespace vellamora::test {

// The program's application object, made by the program tests' entry.
CCorvantApp& App();

// True when the toolkit started on a display; window tests skip without one.
bool HaveDisplay();

// Serves the interface thread's events (waiting for the next one, never
// sleeping a fixed time) until the condition holds; false when it still does
// not once the bound has passed, so a lost event fails a test instead of
// hanging it.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(60));
// Serves the events queued so far, and those they queue in turn, until none
// waits; false when some still wait once the bound has passed.
bool Settled();

// Waits for a condition another thread makes true while the interface thread
// serves no events at all; false when it still does not hold after the bound.
bool WaitWithoutServingEvents(const std::function<bool()>& condition,
                              std::chrono::milliseconds bound = std::chrono::seconds(60));

// A picture of the whole screen in build/test-artifacts, for people to look
// at; what it shows is checked through the windows' own state.
std::filesystem::path SaveScreenshot(const std::string& name);

}  // namespace vellamora::test

#pragma once
// A failed check inside the window toolkit fails the running test. Left to
// itself the toolkit opens a dialog asking what to do, and on a virtual
// display nobody answers it: the run would wait forever.
#include <gtest/gtest.h>
#include <wx/debug.h>

namespace vellamora::test {

inline void FailTestsOnToolkitAssertions() {
  wxSetAssertHandler(
      [](const wxString& file, int line, const wxString& function, const wxString& condition, const wxString& message) {
        ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << function << ": " << condition
                      << " " << message;
      });
}

}  // namespace vellamora::test

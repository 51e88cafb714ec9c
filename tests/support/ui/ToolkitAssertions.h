#pragma once
// A failed check inside the window toolkit fails the running test. Left to
// itself the toolkit opens a dialog asking what to do, and on a virtual
// display nobody answers it: the run would wait forever.
#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace vellamora::test {

inline void FailTestsOnToolkitAssertions() {
  wxSetAssertHandler(
      [](const wxString& file, int line, const wxString& function, const wxString& condition, const wxString& message) {
        ADD_FAILURE() << "toolkit assertion at " << file.utf8_string() << ":" << line << " in "
                      << function.utf8_string() << ": " << condition.utf8_string() << " " << message.utf8_string();
      });
}

}  // namespace vellamora::test

#pragma once
// Window tests of the editor: the toolkit started for one test, a frame that
// holds the editor and, like the main window, turns Ctrl+C, X, V, Z and Y
// into the editor's Copy, Cut, Paste, Undo and Redo, bounded waits on the
// event loop, and screenshots kept in build/test-artifacts.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/PrivateDisplay.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/CLanguageItem.h"
#include "support/ui/WindowToolkitScope.h"
#include "support/TestHome.h"

namespace vellamora::test {

// The toolkit's log messages go to the test's output: at the end a window
// test shows no message box, and the messages are counted.
class LogToOutput {
 public:
  LogToOutput();
  ~LogToOutput();
  int Errors() const;
};

// A window test: a home of its own, a display of its own, the toolkit on it,
// and no error in the toolkit's log at the end.
struct EditorWindowTest : ::testing::Test {
  TestHome home;
  PrivateDisplay display;
  WindowToolkitScope toolkit;
  LogToOutput log;
  void SetUp() override {
    ASSERT_TRUE(display.Ready()) << "no virtual display (Xvfb)";
    ASSERT_TRUE(toolkit.Started());
  }
  void TearDown() override { EXPECT_EQ(log.Errors(), 0); }
};

// Serves the interface thread's events for a short while.
void PumpAWhile(int rounds = 10);
// Serves events until the condition holds; false when it never did (bounded).
bool PumpUntil(const std::function<bool()>& condition, int rounds = 500);

// The screen area, saved as a PNG in build/test-artifacts.
std::filesystem::path Screenshot(const std::string& name, const wxRect& screenArea);

class EditorHost : public wxFrame {
 public:
  explicit EditorHost(const wxString& title = "editor host", const wxSize& size = wxSize(820, 520));
  ExtEdit* editor = nullptr;
  int undoNotices = 0;
  int edits = 0;
};

// Presses a key with modifiers, as a user would.
void PressKey(int key, int modifiers = wxMOD_NONE);
// Left button pressed at one client point of a window and released at another.
void Drag(wxWindow* window, const wxPoint& from, const wxPoint& to);
void DoubleClick(wxWindow* window, const wxPoint& at);
void Click(wxWindow* window, const wxPoint& at);
// The client point inside the cell of a line and column of the editor.
wxPoint CellPoint(ExtEdit* editor, int line, int column);

// A language file of the source tree (Settings/Languages), loaded; one that
// does not load fails the test.
std::unique_ptr<CLanguageItem> LoadedLanguage(const std::string& file);

}  // namespace vellamora::test

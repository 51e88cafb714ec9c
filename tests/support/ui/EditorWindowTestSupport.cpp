/*
 * Gives window tests a frame with a live editor, simulated mouse and keyboard input, and a log
 * target that counts errors. The input helpers post events through wxUIActionSimulator, then run
 * the event loop for a few rounds with PumpAWhile so that the window can handle them before the
 * helper returns. CellPoint turns a line and column into the client point that Click, Drag and
 * DoubleClick take, and these convert it to screen coordinates.
 */
#include "support/ui/EditorWindowTestSupport.h"

#include "support/ScreenCapture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>

namespace vellamora::test {

namespace {
enum { kCopy = wxID_HIGHEST + 1, kCut, kPaste, kUndo, kRedo };

class CountingLog : public wxLog {
 public:
  int errors = 0;

 protected:
  void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override {
    // Lower levels are more severe, so this counts errors and fatal errors but not warnings.
    if (level <= wxLOG_Error) ++errors;
    std::fprintf(stderr, "toolkit log: %s\n", static_cast<const char*>(message.utf8_str()));
  }
};
// Shared by every LogToOutput, so only one may live at a time.
CountingLog* g_log = nullptr;
}  // namespace

LogToOutput::LogToOutput() {
  g_log = new CountingLog;
  // SetActiveTarget hands back the previous target, which the caller then owns.
  delete wxLog::SetActiveTarget(g_log);
}

LogToOutput::~LogToOutput() {
  // Detached before the delete, so that wxLog never holds a dangling target.
  wxLog::SetActiveTarget(nullptr);
  delete g_log;
  g_log = nullptr;
}

int LogToOutput::Errors() const { return g_log ? g_log->errors : 0; }

void PumpAWhile(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
}

bool PumpUntil(const std::function<bool()>& condition, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (condition()) return true;
    wxYield();
    wxMilliSleep(10);
  }
  // One last check after the final wait; with rounds 0 the condition is still tested once.
  return condition();
}

std::filesystem::path Screenshot(const std::string& name, const wxRect& area) {
  PumpAWhile(5);
  return SaveScreenArea(name, area.x, area.y, area.width, area.height);
}

EditorHost::EditorHost(const wxString& title, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), size) {
  editor = new ExtEdit;
  editor->Create(this, ExtEdit::kControlId, wxRect(wxPoint(0, 0), GetClientSize()));
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    if (editor) editor->SetSize(GetClientSize());
    // Skip lets the frame's own size handling run too.
    event.Skip();
  });
  // The main window's accelerators for the editor's commands.
  wxAcceleratorEntry entries[] = {{wxACCEL_CTRL, 'C', kCopy},
                                  {wxACCEL_CTRL, 'X', kCut},
                                  {wxACCEL_CTRL, 'V', kPaste},
                                  {wxACCEL_CTRL, 'Z', kUndo},
                                  {wxACCEL_CTRL, 'Y', kRedo}};
  SetAcceleratorTable(wxAcceleratorTable(5, entries));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { editor->CopySelection(); }, kCopy);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { editor->Cut(); }, kCut);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { editor->Paste(); }, kPaste);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { editor->Undo(); }, kUndo);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { editor->Redo(); }, kRedo);
  Bind(EVT_EXTEDIT_UNDO_CHANGED, [this](wxCommandEvent&) { ++undoNotices; });
  Bind(EVT_EXTEDIT_TEXT_EDITED, [this](wxCommandEvent&) { ++edits; });
  Show();
  Raise();
  PumpAWhile(20);
  // Focus is asked for only after the frame has had time to appear.
  editor->SetFocus();
  PumpAWhile(5);
}

void PressKey(int key, int modifiers) {
  wxUIActionSimulator simulator;
  simulator.Char(key, modifiers);
  PumpAWhile(2);
}

namespace {
void MovePointer(wxUIActionSimulator& simulator, wxWindow* window, const wxPoint& at) {
  simulator.MouseMove(window->ClientToScreen(at));
  PumpAWhile(2);
}
}  // namespace

void Drag(wxWindow* window, const wxPoint& from, const wxPoint& to) {
  wxUIActionSimulator simulator;
  MovePointer(simulator, window, from);
  simulator.MouseDown();
  // The press is served before the pointer moves, so the window sees the motion with the button
  // held.
  PumpAWhile(2);
  MovePointer(simulator, window, to);
  simulator.MouseUp();
  PumpAWhile(2);
}

void DoubleClick(wxWindow* window, const wxPoint& at) {
  wxUIActionSimulator simulator;
  MovePointer(simulator, window, at);
  simulator.MouseDblClick();
  PumpAWhile(5);
}

void Click(wxWindow* window, const wxPoint& at) {
  wxUIActionSimulator simulator;
  MovePointer(simulator, window, at);
  simulator.MouseClick();
  PumpAWhile(5);
}

wxPoint CellPoint(ExtEdit* editor, int line, int column) {
  ScrivletEditor& model = editor->Model();
  const EditorPoint point = model.ColumnToPoint(line, column);
  // Subtracts the scroll positions, then adds half a cell: x 80, scrolled by 30, with cells 8 wide
  // gives 54.
  return wxPoint(point.x - model.HorizontalBar().position + model.CellWidth() / 2,
                 point.y - model.VerticalBar().position + model.LineHeight() / 2);
}

std::unique_ptr<CLanguageItem> LoadedLanguage(const std::string& file) {
  auto language = std::make_unique<CLanguageItem>();
  const auto path = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / file;
  // EXPECT rather than ASSERT, which cannot be used in a function returning a value; the item is
  // returned even when loading failed.
  EXPECT_EQ(language->LoadLanguageFile(path.wstring()), 1) << path;
  return language;
}

}  // namespace vellamora::test

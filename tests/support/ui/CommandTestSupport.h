#pragma once
// What the tests of the main window's commands share: file dialogs answered
// from a script, the modal dialog a command opened, and the running program
// with its window, given commands by its menu and keys.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/shell/ShellTestSupport.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/UserDriver.h"
#include "foundation/FileDialogs.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CommandIds.h"

namespace vellamora::test {

// Answers the file dialogs from a queue (an empty queue cancels) and keeps what was asked.
class ScriptedFileDialogs : public FileDialogs {
 public:
  ScriptedFileDialogs() { InstallFileDialogs(this); }
  ~ScriptedFileDialogs() override { InstallFileDialogs(nullptr); }
  FileDialogAnswer ChooseFile(const FileDialogRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return {};
    FileDialogAnswer answer{true, answers.front(), 0};
    answers.pop_front();
    return answer;
  }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return std::nullopt; }
  std::deque<std::wstring> answers;
  std::vector<FileDialogRequest> requests;
};

// On the user's thread: the modal dialog (other than the one given) once it
// is on the screen, with the keyboard; null when none shows.
inline wxDialog* WaitForModal(XKeyboard& keyboard, wxDialog* other = nullptr) {
  wxDialog* dialog = nullptr;
  if (!WaitOnInterface([&] {
        dialog = ModalDialog();
        return dialog && dialog != other && dialog->IsShownOnScreen();
      }))
    return nullptr;
  return WaitForShownWindow(keyboard, dialog) ? dialog : nullptr;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The program started in the test's home, its window given commands as a user gives them.
class WindowCommandsTest : public RunningProgramTest {
 protected:
  // Starts the program in the home the test has: what the test put there stays.
  void Start(const std::wstring& language) { StartHere(language); }
  // The next language gets a home of its own; the old one goes first, with its services.
  void StopAndMoveHome() { MoveHome(); }
  // A menu command as a click on its item delivers it, through the event loop.
  void Command(int command) {
    window_->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(command)));
    ASSERT_TRUE(Settled());
  }
  // A key as the user presses it, with the focus in the window; keys reach
  // the window through the X server, so the test waits for their effect.
  void Key(int key, int modifiers, const std::function<bool()>& effect) {
    wxUIActionSimulator().Char(key, modifiers);
    ASSERT_TRUE(PumpUntil(effect)) << "key " << key << " had no effect";
    ASSERT_TRUE(Settled());
  }

  ScriptedFileDialogs dialogs_;
};

}  // namespace vellamora::test

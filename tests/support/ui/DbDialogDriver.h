#pragma once
// Driving the database dialogs as a user: finding the dialog that runs
// modally now, clicking its buttons, typing into its fields and moving
// through its lists with the keys.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <X11/keysym.h>

#include <string>

#include "support/ui/SheetTabs.h"
#include "support/ui/UserDriver.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"

namespace vellamora::test {

// Put first in a user's script: when the script ends after a failure, every
// dialog still running modally is cancelled, so that the test fails instead of hanging.
class CancelsDialogsAfterFailure {
 public:
  ~CancelsDialogsAfterFailure() {
    if (!::testing::Test::HasFailure()) return;
    if (!EndModalRunsInside(nullptr, true)) ADD_FAILURE() << "a dialog left open did not end when cancelled";
  }
};

// The shown dialog of the class, once it is on the screen and has the keyboard; null after the bound.
template <typename Dialog>
Dialog* WaitForDialog(XKeyboard& keyboard) {
  Dialog* found = nullptr;
  WaitOnInterface([&found] {
    for (wxWindow* window : wxTopLevelWindows) {
      if (auto* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsShownOnScreen() && dialog->IsModal()) {
        found = dialog;
        return true;
      }
    }
    return false;
  });
  if (found && !WaitForShownWindow(keyboard, found)) found = nullptr;
  if (!found) ADD_FAILURE() << "the dialog never showed";
  return found;
}

// Until a dialog that its opener keeps on the stack has ended: it is gone from the top-level windows
// (or, kept by the test, no longer modal). The pointer is only compared, never followed, once gone.
inline bool WaitUntilClosed(wxDialog* dialog) {
  return WaitOnInterface([dialog] {
    for (wxWindow* window : wxTopLevelWindows)
      if (window == dialog) return !dialog->IsModal();
    return true;
  });
}

// The opener's dialog has the keyboard again once the dialog it ran has ended.
inline bool BackTo(XKeyboard& keyboard, wxDialog* opener, wxDialog* ended) {
  return WaitUntilClosed(ended) && WaitForShownWindow(keyboard, opener);
}

inline wxWindow* Control(wxWindow* dialog, int id) {
  return OnInterfaceThread<wxWindow*>([dialog, id] { return dialog->FindWindow(id); });
}

// Read on the interface thread only.
inline wxChoice* ChoiceOf(wxWindow* dialog, int id) { return wxDynamicCast(dialog->FindWindow(id), wxChoice); }

inline std::wstring FieldValue(wxWindow* dialog, int id) {
  return OnInterfaceThread<std::wstring>([dialog, id] {
    auto* edit = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    return edit ? edit->GetValue().ToStdWstring() : std::wstring(L"(missing)");
  });
}

inline int Selection(wxWindow* dialog, int id) {
  return OnInterfaceThread<int>([dialog, id] {
    auto* choice = wxDynamicCast(dialog->FindWindow(id), wxChoice);
    return choice ? choice->GetSelection() : -2;
  });
}

inline std::wstring SelectedText(wxWindow* dialog, int id) {
  return OnInterfaceThread<std::wstring>([dialog, id] {
    auto* choice = wxDynamicCast(dialog->FindWindow(id), wxChoice);
    if (!choice || choice->GetSelection() == wxNOT_FOUND) return std::wstring();
    return choice->GetString(choice->GetSelection()).ToStdWstring();
  });
}

inline bool IsEnabled(wxWindow* dialog, int id) {
  return OnInterfaceThread<bool>([dialog, id] {
    wxWindow* control = dialog->FindWindow(id);
    return control && control->IsEnabled();
  });
}

// A left click in the middle of the control.
inline void ClickOn(XKeyboard& keyboard, wxWindow* dialog, int id) {
  wxWindow* control = Control(dialog, id);
  if (!control) {
    ADD_FAILURE() << "no control " << id;
    return;
  }
  ClickCentre(keyboard, control);
}

// Clicks the control until the condition holds: a click lost while its page
// was still being put on the screen is given once more. False when it never holds.
inline bool ClickUntil(XKeyboard& keyboard, wxWindow* dialog, int id, const std::function<bool()>& effect) {
  ClickOn(keyboard, dialog, id);
  if (WaitOnInterface(effect, std::chrono::seconds(3))) return true;
  ClickOn(keyboard, dialog, id);
  return WaitOnInterface(effect, std::chrono::seconds(20));
}

// Clicks into a text field, waits for the keyboard there and replaces its text with what is typed.
inline void TypeInto(XKeyboard& keyboard, wxWindow* dialog, int id, const std::wstring& text) {
  ClickOn(keyboard, dialog, id);
  wxWindow* control = Control(dialog, id);
  // A click lost while a page was still being put on the screen is given once more.
  if (!WaitOnInterface([control] { return control->HasFocus(); }, std::chrono::seconds(3)))
    ClickOn(keyboard, dialog, id);
  EXPECT_TRUE(WaitOnInterface([control] { return control->HasFocus(); })) << id;
  // Select all (Home, then Shift+End is not at hand): empty the field with Backspace after End.
  keyboard.PressKeySymbol(XK_End);
  const std::wstring before = FieldValue(dialog, id);
  for (std::size_t i = 0; i < before.size(); ++i) keyboard.PressKeySymbol(XK_BackSpace);
  keyboard.Type(text);
  EXPECT_TRUE(WaitOnInterface([dialog, id, text] {
    auto* edit = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    return edit && edit->GetValue().ToStdWstring() == text;
  })) << id
      << " " << WideToUtf8(FieldValue(dialog, id));
}

// Gives a drop-down list the keyboard (as Tab would) and moves its selection
// with the arrow keys to the entry, each step chosen as the keys choose.
inline void FocusControl(wxWindow* dialog, int id) {
  wxWindow* control = Control(dialog, id);
  ASSERT_NE(control, nullptr) << id;
  OnInterfaceThread<bool>([control] {
    control->SetFocus();
    return true;
  });
  ASSERT_TRUE(WaitOnInterface([control] { return control->HasFocus(); })) << id;
}

inline void ChooseEntry(XKeyboard& keyboard, wxWindow* dialog, int id, int entry) {
  auto* choice = wxDynamicCast(Control(dialog, id), wxChoice);
  ASSERT_NE(choice, nullptr) << id;
  FocusControl(dialog, id);
  int at = Selection(dialog, id);
  if (at < 0) {
    keyboard.PressKeySymbol(XK_Home);
    ASSERT_TRUE(WaitOnInterface([choice] { return choice->GetSelection() == 0; })) << id;
    at = 0;
  }
  while (at != entry) {
    const int next = at < entry ? at + 1 : at - 1;
    keyboard.PressKeySymbol(at < entry ? XK_Down : XK_Up);
    ASSERT_TRUE(WaitOnInterface([choice, next] { return choice->GetSelection() == next; }))
        << id << " stays at " << Selection(dialog, id) << " on the way to " << entry;
    at = next;
  }
}

// Selects a row of a report list by a click on it.
inline void ClickRow(XKeyboard& keyboard, wxWindow* dialog, int id, long row) {
  auto* list = wxDynamicCast(Control(dialog, id), wxListCtrl);
  ASSERT_NE(list, nullptr);
  const wxPoint at = OnInterfaceThread<wxPoint>([list, row] {
    wxRect rect;
    list->GetItemRect(row, rect);
    return list->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2));
  });
  keyboard.Click(at.x, at.y);
  ASSERT_TRUE(WaitOnInterface([list, row] { return list->GetItemState(row, wxLIST_STATE_SELECTED) != 0; }));
}

inline std::wstring ListCell(wxWindow* dialog, int id, long row, int column) {
  return OnInterfaceThread<std::wstring>([dialog, id, row, column] {
    auto* list = wxDynamicCast(dialog->FindWindow(id), wxListCtrl);
    return list && row < list->GetItemCount() ? list->GetItemText(row, column).ToStdWstring() : std::wstring();
  });
}

inline void Screenshot(wxWindow* dialog, const std::string& name, const std::wstring& languageFile) {
  SaveScreenArea(name + "_" + WideToUtf8(languageFile.substr(0, languageFile.find(L'.'))) + ".png", ScreenRect(dialog));
}

}  // namespace vellamora::test

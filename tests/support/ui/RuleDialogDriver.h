#pragma once
// A user's hands on the rule and output dialogs: clicks on controls, text
// typed into them, entries picked from drop-down lists with the keys, all
// through the X server while the dialog runs its own modal loop.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>

#include "support/ui/RunningProgram.h"
#include "support/ui/UserDriver.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"

namespace vellamora::test {

inline std::wstring LabelOf(wxWindow* dialog, int id) {
  return OnInterfaceThread<std::wstring>([dialog, id] {
    wxWindow* control = dialog->FindWindow(id);
    return control ? control->GetLabel().ToStdWstring() : std::wstring(L"(missing)");
  });
}

inline std::wstring ValueOf(wxWindow* dialog, int id) {
  return OnInterfaceThread<std::wstring>([dialog, id] {
    auto* edit = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    return edit ? edit->GetValue().ToStdWstring() : std::wstring(L"(missing)");
  });
}

inline bool IsEnabledOnScreen(wxWindow* dialog, int id) {
  return OnInterfaceThread<bool>([dialog, id] {
    wxWindow* control = dialog->FindWindow(id);
    return control && control->IsEnabled() && control->IsShownOnScreen();
  });
}

inline int ChoiceSelection(wxWindow* dialog, int id) {
  return OnInterfaceThread<int>([dialog, id] {
    auto* choice = wxDynamicCast(dialog->FindWindow(id), wxChoice);
    return choice ? choice->GetSelection() : -2;
  });
}

inline std::wstring ListCellText(wxWindow* dialog, int id, long row, int column) {
  return OnInterfaceThread<std::wstring>([=] {
    auto* list = wxDynamicCast(dialog->FindWindow(id), wxListCtrl);
    return list && row < list->GetItemCount() ? list->GetItemText(row, column).ToStdWstring()
                                              : std::wstring(L"(missing)");
  });
}

inline std::wstring ListHeader(wxWindow* dialog, int id, int column) {
  return OnInterfaceThread<std::wstring>([=] {
    auto* list = wxDynamicCast(dialog->FindWindow(id), wxListCtrl);
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    if (!list || !list->GetColumn(column, item)) return std::wstring(L"(missing)");
    return item.GetText().ToStdWstring();
  });
}

inline void ClickOnControl(XKeyboard& keyboard, wxWindow* dialog, int id) {
  wxWindow* control = OnInterfaceThread<wxWindow*>([=] { return dialog->FindWindow(id); });
  ASSERT_NE(control, nullptr) << id;
  ClickCentre(keyboard, control);
}

// Clicks the row of a list (its first column's cell).
inline void ClickListRow(XKeyboard& keyboard, wxWindow* dialog, int id, long row) {
  const wxPoint point = OnInterfaceThread<wxPoint>([=] {
    auto* list = wxDynamicCast(dialog->FindWindow(id), wxListCtrl);
    wxRect rect;
    if (!list || !list->GetItemRect(row, rect)) return wxPoint(-1, -1);
    return list->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2));
  });
  ASSERT_GE(point.x, 0) << "no row " << row;
  keyboard.Click(point.x, point.y);
}

// Clicks into a text box, empties it with the keys and types the text.
inline void TypeIntoField(XKeyboard& keyboard, wxWindow* dialog, int id, const std::wstring& text) {
  ClickOnControl(keyboard, dialog, id);
  ASSERT_TRUE(WaitOnInterface([=] { return wxWindow::FindFocus() == dialog->FindWindow(id); })) << id;
  for (std::size_t i = ValueOf(dialog, id).size(); i > 0; --i) {
    keyboard.PressKeySymbol(XK_End);
    keyboard.PressKeySymbol(XK_BackSpace);
  }
  keyboard.Type(text);
  // A multi-line box has Enter typed as a line end; the others take only the text.
  ASSERT_TRUE(WaitOnInterface([=] {
    auto* edit = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    return edit && edit->GetValue().ToStdWstring() == text;
  })) << "typed into "
      << id << ": " << WideToUtf8(ValueOf(dialog, id));
}

// Opens the drop-down list with a click, closes it, and moves to the entry with the keys.
inline void PickEntry(XKeyboard& keyboard, wxWindow* dialog, int id, int entry) {
  ClickOnControl(keyboard, dialog, id);
  // The list keeps the keyboard once its popup is closed.
  keyboard.PressKeySymbol(XK_Escape);
  const int now = ChoiceSelection(dialog, id);
  const bool down = entry > now;
  for (int step = now; step != entry; step += down ? 1 : -1) keyboard.PressKeySymbol(down ? XK_Down : XK_Up);
  ASSERT_TRUE(WaitOnInterface([=] { return ChoiceSelection(dialog, id) == entry; }))
      << "list " << id << " stays on " << ChoiceSelection(dialog, id);
}

inline void ToggleCheck(XKeyboard& keyboard, wxWindow* dialog, int id, bool want) {
  auto value = [=] {
    auto* check = wxDynamicCast(dialog->FindWindow(id), wxCheckBox);
    return check && check->GetValue();
  };
  if (OnInterfaceThread<bool>(value) == want) return;
  ClickOnControl(keyboard, dialog, id);
  ASSERT_TRUE(WaitOnInterface([=] { return value() == want; })) << id;
}

inline bool WaitClosed(wxDialog* dialog) {
  return WaitOnInterface([dialog] { return !dialog->IsShown(); });
}

inline std::string LanguageName(const std::wstring& file) { return WideToUtf8(file.substr(0, file.find(L'.'))); }

}  // namespace vellamora::test

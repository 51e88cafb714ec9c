// The windows of the Russian interface speak Russian: each dialog the main
// window's commands open is walked, and a label in Latin letters only fails
// unless the Russian language file itself words it so ("OK", "EMail"...).
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/ui/CommandTestSupport.h"
#include "foundation/Files.h"
#include "foundation/LanguageText.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/MenuCommandIds.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Every value the Russian file words, as a control would show it.
std::set<std::wstring> RussianValues() {
  std::ifstream in(std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / "russian.xml");
  const std::wstring file =
      Utf8ToWide(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  std::set<std::wstring> values;
  for (const std::wstring& value : ParseLanguageLines(file)) {
    std::wstring text = UnescapeLanguageText(value);
    // Keeps only the part before the first null character, so "Open\0*.txt" would count as "Open".
    // With no null, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find(L'\0'));
    // Labels are collected with their mnemonic marks removed, so the marks must go here too:
    // "&Open" is stored as "Open".
    text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
    values.insert(text);
  }
  return values;
}

// True only for text with at least one ASCII letter and no character in U+0400 to U+04FF. "EMail"
// gives true; "Файл XML", "123" and an empty string give false, so mixed captions, numbers and
// blanks pass the check.
bool LatinOnly(const std::wstring& text) {
  bool latin = false;
  for (wchar_t c : text) {
    if (c >= 0x0400 && c <= 0x04FF) return false;
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) latin = true;
  }
  return latin;
}

// The labels a user reads in the window: captions of buttons, boxes and
// texts, the pages' tabs and the lists' column headers.
void CollectLabels(wxWindow* window, std::vector<std::pair<int, std::wstring>>& labels) {
  // Walks the tree depth first. A hidden child is skipped before the recursion, so everything
  // beneath it is left out as well. The window passed in is not read itself, which is why the
  // caller takes the dialog's title separately.
  for (wxWindow* child : window->GetChildren()) {
    if (!child->IsShown()) continue;
    if (wxDynamicCast(child, wxButton) || wxDynamicCast(child, wxCheckBox) || wxDynamicCast(child, wxRadioButton) ||
        wxDynamicCast(child, wxStaticBox) || wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxToggleButton))
      labels.emplace_back(child->GetId(), wxControl::RemoveMnemonics(child->GetLabel()).ToStdWstring());
    if (auto* book = wxDynamicCast(child, wxBookCtrlBase))
      for (std::size_t page = 0; page < book->GetPageCount(); ++page)
        labels.emplace_back(child->GetId(), book->GetPageText(page).ToStdWstring());
    if (auto* list = wxDynamicCast(child, wxListCtrl); list && list->InReportView())
      for (int column = 0; column < list->GetColumnCount(); ++column) {
        wxListItem item;
        // GetColumn fills in only the fields named by the mask; without this the header text would
        // stay empty.
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, item);
        labels.emplace_back(child->GetId(), item.GetText().ToStdWstring());
      }
    CollectLabels(child, labels);
  }
}

class InterfaceLanguageTest : public WindowCommandsTest {};

}  // namespace

TEST_F(InterfaceLanguageTest, TheDialogsOfTheRussianInterfaceShowNoEnglishLabels) {
  const std::set<std::wstring> russian = RussianValues();
  const int commands[] = {kCmdSettings, kCmdProjectSettings, kCmdAbout,         kCmdLanguages,
                          kCmdGoToRow,  kCmdAddColumn,       kCmdAddRecipient,  kCmdProjectWizard,
                          kCmdAddTable, kCmdTableEditMode,   kCmdDecodeMailText};
  for (int command : commands) {
    SCOPED_TRACE(command);
    Start(L"russian.xml");
    std::vector<std::pair<int, std::wstring>> labels;
    std::wstring title;
    // The user thread must be waiting before the command is queued, because a modal dialog holds
    // the interface thread until it closes. The lambda fills title and labels by reference, so
    // they are read only after Join. A failed ASSERT inside leaves just the lambda; labels then
    // stays empty and the check after Join fails too.
    UserThread user([&](XKeyboard& keyboard) {
      wxDialog* dialog = WaitForModal(keyboard);
      ASSERT_NE(dialog, nullptr) << "no dialog showed";
      OnInterfaceThread<bool>([&] {
        title = dialog->GetTitle().ToStdWstring();
        CollectLabels(dialog, labels);
        return true;
      });
      SaveScreenArea("russian_dialog_" + std::to_string(command) + ".png", ScreenRect(dialog));
      keyboard.PressKeySymbol(XK_Escape);
      // If Escape does not close the dialog within three seconds, it is ended from code, so that
      // its modal loop does not keep running.
      if (!WaitOnInterface([] { return ModalDialog() == nullptr; }, std::chrono::seconds(3)))
        OnInterfaceThread<bool>([&] {
          // The dialog may have closed since the wait gave up, so the pointer is used only while
          // it is still the current modal dialog.
          if (ModalDialog() == dialog) dialog->EndModal(wxID_CANCEL);
          return true;
        });
    });
    // QueueEvent takes ownership of the event and returns without handling it.
    window_->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(command)));
    user.Join();
    EXPECT_FALSE(LatinOnly(title) && !russian.count(title)) << "caption \"" << WideToUtf8(title) << "\"";
    // Without this, a dialog that yielded no labels would pass the loop below unchecked.
    EXPECT_FALSE(labels.empty());
    for (const auto& [id, label] : labels)
      EXPECT_FALSE(LatinOnly(label) && !russian.count(label))
          << "\"" << WideToUtf8(title) << "\" control " << id << ": \"" << WideToUtf8(label) << "\"";
    StopAndMoveHome();
  }
}

// The file functions' boxes, shown by every layer of the program, take their
// caption from the interface language.
TEST_F(InterfaceLanguageTest, AFileThatCannotBeReadIsToldInTheInterfaceLanguage) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    const std::wstring missing = Utf8ToWide((home_->Root() / "нет такого.txt").string());
    std::uint32_t size = 0;
    // Only the notification matters here; delete[] accepts null, so the result needs no test.
    delete[] ReadWholeFileW(missing.c_str(), &size);
    // Must stop the test on failure, since the next check indexes the first message.
    ASSERT_EQ(home_->Notifications().Count(), 1u);
    EXPECT_EQ(home_->Notifications().Messages()[0].caption,
              std::wstring(language) == L"english.xml" ? L"Error Opening file" : L"Ошибка открытия файла");
    StopAndMoveHome();
  }
}

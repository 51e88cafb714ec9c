// The three small prompts, run modally as their callers run them while a
// user types into them: they hand back what was typed on OK and nothing on
// Cancel, in both interface languages.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <X11/keysym.h>

#include "support/ui/RunningProgram.h"
#include "support/ui/UserDriver.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"
#include "shell/ui/CDblDialogPrompt.h"
#include "shell/ui/CToLineDlg.h"
#include "foundation/ui/PromptDlg.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using PromptDialogsTest = RunningProgramTest;

// Called from the user's thread, so the read is handed to the interface thread and the text comes
// back as a std::wstring copy. A control that is absent or not a text field gives "(missing)",
// which keeps it apart from a field that is merely empty.
std::wstring Value(wxWindow* dialog, int id) {
  return OnInterfaceThread<std::wstring>([dialog, id] {
    auto* edit = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    return edit ? edit->GetValue().ToStdWstring() : std::wstring(L"(missing)");
  });
}

// The dialog must already own a wxID_OK control, because the lookup's result is used directly.
bool OkEnabled(wxWindow* dialog) {
  return OnInterfaceThread<bool>([dialog] { return dialog->FindWindow(wxID_OK)->IsEnabled(); });
}

}  // namespace

// One prompt object runs twice per language: first confirmed with Return, then cancelled with
// Escape. Reusing it is what shows that a cancelled run leaves the earlier result alone.
TEST_F(PromptDialogsTest, ThePromptReturnsWhatWasTypedAndCancelKeepsTheResult) {
  struct Language {
    std::wstring file, caption, ok, cancel, typed;
  } languages[] = {
      {L"russian.xml", L"Имя переменной", L"OK", L"Отмена", L"Итого"},
      {L"english.xml", L"Variable name", L"OK", L"Cancel", L"Total"},
  };
  for (const auto& language : languages) {
    Start(language.file);
    EXPECT_EQ(Section(L"main").GetLangText(93), language.caption);
    PromptDlg prompt(Window());
    // The user has to exist before DoPrompt, which holds this thread in its modal run until the
    // keys typed over there end it. The lambda captures locals by reference, so each user is
    // joined before they go out of scope.
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(language.typed);
      // With no window on the screen there is nothing to type into, so the lambda leaves through
      // GiveUp instead of sending keys elsewhere.
      if (!WaitForShownWindow(keyboard, &prompt)) return GiveUp(&prompt);
      EXPECT_EQ(Value(&prompt, PromptDlg::kEdit), L"varname");
      EXPECT_EQ(Label(&prompt, wxID_OK), language.ok);
      EXPECT_EQ(Label(&prompt, wxID_CANCEL), language.cancel);
      // The picture is named after the language file without its extension: "russian.xml" gives
      // "prompt_dialog_russian.png".
      SaveScreenArea("prompt_dialog_" + WideToUtf8(language.file.substr(0, language.file.find(L'.'))) + ".png",
                     ScreenRect(&prompt));
      // The default is selected: what the user types replaces it.
      keyboard.Type(language.typed);
      keyboard.PressKeySymbol(XK_Return);
    });
    // Passed as C strings here and as std::wstring in the second run, so both ways of calling are
    // exercised.
    EXPECT_EQ(prompt.DoPrompt(language.caption.c_str(), L"varname"), kPromptOk);
    user.Join();
    EXPECT_EQ(prompt.Result(), language.typed);

    // Again with no default; Escape cancels and the result stays.
    UserThread canceller([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, &prompt)) return GiveUp(&prompt);
      EXPECT_EQ(Value(&prompt, PromptDlg::kEdit), L"");
      keyboard.Type(L"lost");
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_EQ(prompt.DoPrompt(std::wstring(L"Second"), std::wstring()), kPromptCancel);
    canceller.Join();
    // In the English round this is still "Total"; the "lost" typed before Escape must not get
    // through.
    EXPECT_EQ(prompt.Result(), language.typed);
  }
}

TEST_F(PromptDialogsTest, ThePromptWidensForALongCaptionAndTakesAnEmptyText) {
  Start(L"english.xml");
  const std::wstring caption(60, L'W');
  PromptDlg prompt(Window());
  UserThread user([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, &prompt)) return GiveUp(&prompt);
    const int field = OnInterfaceThread<int>([&] { return prompt.FindWindow(PromptDlg::kEdit)->GetSize().x; });
    const int width = OnInterfaceThread<int>([&] { return prompt.GetSize().x; });
    // The exact width of 600 is expected only while the field is narrower than 540. For a wider
    // field no width is checked; the field's size is printed if the check fails.
    if (field < 540) {
      EXPECT_EQ(width, 600) << field;
    }
    // Clearing the default and confirming gives an empty result.
    keyboard.PressKeySymbol(XK_BackSpace);
    // An empty text is a valid answer: the run still returns kPromptOk, and only the result is
    // empty.
    keyboard.PressKeySymbol(XK_Return);
  });
  EXPECT_EQ(prompt.DoPrompt(caption.c_str(), L"x"), kPromptOk);
  user.Join();
  EXPECT_EQ(prompt.Result(), L"");
}

TEST_F(PromptDialogsTest, TheTwoTextPromptOffersOkOnlyWithBothTexts) {
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    Start(file);
    LangWindow texts;
    // This call comes before the GetLangText calls below, as it loads the section whose texts 0
    // and 1 become the two labels; the section's caption is its return value.
    const std::wstring caption = texts.LoadWindowTexts(L"newaddress", App().currentLanguage, App().defaultLanguage);
    EXPECT_EQ(caption, file == L"russian.xml" ? L"Новый получатель" : L"New recipient");
    CDblDialogPrompt prompt(Window());
    EXPECT_EQ(prompt.SetLabels(texts.GetLangText(0), texts.GetLangText(1)), 1);
    prompt.SetCaption(caption);
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"Анна@");
      if (!WaitForShownWindow(keyboard, &prompt)) return GiveUp(&prompt);
      EXPECT_EQ(Label(&prompt, CDblDialogPrompt::kFirstLabel), texts.GetLangText(0));
      EXPECT_EQ(Label(&prompt, CDblDialogPrompt::kSecondLabel), texts.GetLangText(1));
      EXPECT_FALSE(OkEnabled(&prompt));
      keyboard.Type(L"Анна");
      // Typed keys reach the field some time after Type, so the name is awaited first. Otherwise
      // the next check could find OK disabled merely because nothing had arrived yet.
      EXPECT_TRUE(WaitOnInterface([&] {
        return wxDynamicCast(prompt.FindWindow(CDblDialogPrompt::kFirstEdit), wxTextCtrl)->GetValue() == L"Анна";
      }));
      EXPECT_FALSE(OkEnabled(&prompt));
      keyboard.PressKeySymbol(XK_Tab);
      keyboard.Type(L"a@");
      // Both fields now hold text, "Анна" and "a@", so OK becomes enabled; the short second text
      // shows that no complete address is needed.
      EXPECT_TRUE(WaitOnInterface([&] { return prompt.FindWindow(wxID_OK)->IsEnabled(); }));
      // Two presses remove the two characters of "a@", and OK must go back to disabled: it follows
      // the fields both ways.
      keyboard.PressKeySymbol(XK_BackSpace);
      keyboard.PressKeySymbol(XK_BackSpace);
      EXPECT_TRUE(WaitOnInterface([&] { return !prompt.FindWindow(wxID_OK)->IsEnabled(); }));
      EXPECT_EQ(Value(&prompt, CDblDialogPrompt::kSecondEdit), L"");
      keyboard.Type(L"anna@example.org");
      SaveScreenArea("two_text_prompt_" + WideToUtf8(file.substr(0, file.find(L'.'))) + ".png", ScreenRect(&prompt));
      keyboard.PressKeySymbol(XK_Return);
    });
    EXPECT_EQ(prompt.DoPrompt(), kPromptOk);
    user.Join();
    EXPECT_EQ(prompt.FirstResult(), L"Анна");
    EXPECT_EQ(prompt.SecondResult(), L"anna@example.org");

    // Defaults fill the fields; Cancel leaves the results as they were.
    prompt.SetDefaults(L"Boris", L"boris@example.org");
    UserThread canceller([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, &prompt)) return GiveUp(&prompt);
      EXPECT_EQ(Value(&prompt, CDblDialogPrompt::kFirstEdit), L"Boris");
      EXPECT_EQ(Value(&prompt, CDblDialogPrompt::kSecondEdit), L"boris@example.org");
      // No key has been typed in this run, so the defaults alone must enable OK.
      EXPECT_TRUE(OkEnabled(&prompt));
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_EQ(prompt.DoPrompt(), kPromptCancel);
    canceller.Join();
    // "Boris" was shown in the field but never confirmed, so the name from the first run stays.
    EXPECT_EQ(prompt.FirstResult(), L"Анна");
  }
}

// Two confirmed runs of one dialog per language: the first fills all three controls, the second
// leaves them empty and so shows that nothing is carried over.
TEST_F(PromptDialogsTest, TheGoToLineDialogReadsRowTextAndCheck) {
  struct Language {
    std::wstring file, caption, rowLabel, check, textLabel;
  } languages[] = {
      {L"russian.xml", L"Перейти к строке", L"Номер строки:", L"Только строки с адресом", L"Или адрес:"},
      {L"english.xml", L"Go to row", L"Row number:", L"Only rows with an address", L"Or address:"},
  };
  for (const auto& language : languages) {
    Start(language.file);
    CToLineDlg dialog(Window());
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"@");
      if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
      EXPECT_EQ(Label(&dialog, CToLineDlg::kRowLabel), language.rowLabel);
      EXPECT_EQ(Label(&dialog, CToLineDlg::kAddressedOnly), language.check);
      EXPECT_EQ(Label(&dialog, CToLineDlg::kTextLabel), language.textLabel);
      // Letters after the digits must not spoil the number: "12abc" has to end as row 12.
      keyboard.Type(L"12abc");
      keyboard.PressKeySymbol(XK_Tab);
      // Tab has moved the keyboard from the row field to the check box, where space ticks it; the
      // next Tab leads to the address field.
      keyboard.PressKeySymbol(XK_space);
      keyboard.PressKeySymbol(XK_Tab);
      keyboard.Type(L"anna@example.org");
      SaveScreenArea("go_to_line_dialog_" + WideToUtf8(language.file.substr(0, language.file.find(L'.'))) + ".png",
                     ScreenRect(&dialog));
      keyboard.PressKeySymbol(XK_Return);
    });
    EXPECT_EQ(dialog.DoModal(), kPromptOk);
    user.Join();
    EXPECT_EQ(dialog.Row(), 12);
    EXPECT_EQ(dialog.Text(), L"anna@example.org");
    EXPECT_TRUE(dialog.Checked());

    // A second run starts empty: no row typed gives -1.
    UserThread again([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
      EXPECT_EQ(Value(&dialog, CToLineDlg::kRowEdit), L"");
      // Typing one letter and deleting it leaves the row field empty, whether or not the field
      // accepts letters.
      keyboard.Type(L"x");
      keyboard.PressKeySymbol(XK_BackSpace);
      keyboard.PressKeySymbol(XK_Return);
    });
    EXPECT_EQ(dialog.DoModal(), kPromptOk);
    again.Join();
    // The 12, the address and the tick of the first run must all be gone, although the same object
    // is used.
    EXPECT_EQ(dialog.Row(), -1);
    EXPECT_EQ(dialog.Text(), L"");
    EXPECT_FALSE(dialog.Checked());
  }
}

TEST_F(PromptDialogsTest, CancellingTheGoToLineDialogLeavesItsValues) {
  Start(L"english.xml");
  CToLineDlg dialog(Window());
  UserThread user([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
    keyboard.Type(L"7");
    keyboard.PressKeySymbol(XK_Escape);
  });
  EXPECT_EQ(dialog.DoModal(), kPromptCancel);
  user.Join();
  // The 7 was typed but not confirmed, so Row keeps its starting value 0. That differs from the -1
  // which a confirmed run with an empty row field gives.
  EXPECT_EQ(dialog.Row(), 0);
  EXPECT_EQ(dialog.Text(), L"");
  EXPECT_FALSE(dialog.Checked());
}

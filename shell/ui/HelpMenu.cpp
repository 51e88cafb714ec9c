/*
 * Shows the current language's help file in the program's own modal viewer, or a warning that
 * names the expected path when HelpFilePath finds none. The table at the end ties the commands to
 * their handlers, and the lookup in MenuCommandTable.cpp reaches it through HelpMenuCommands. The
 * help texts are loaded afresh on each call and pass through ShownHelpText before they are shown.
 */
#include "shell/ui/CCorvantDlg.h"

#include <string>

#include "editors/ui/CHTMLDlg.h"
#include "foundation/LanguageText.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "shell/ApplicationState.h"
#include "shell/CommandTexts.h"
#include "shell/HelpFile.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/MenuCommandTable.h"
#include "shell/ui/SettingsCommands.h"

// The Help menu: the language's help file and the About box.

using vellamora::GetApplicationState;
using vellamora::GetNotifier;

namespace {

// Cuts the text at its first NUL after unescaping: "Help", NUL, "more" gives "Help". Without a
// NUL, find returns npos and substr keeps the whole text.
std::wstring ShownHelpText(const std::wstring& languageText) {
  std::wstring text = vellamora::UnescapeLanguageText(languageText);
  return text.substr(0, text.find(L'\0'));
}

}  // namespace

void CCorvantDlg::OnHelp() {
  const auto& app = GetApplicationState();
  const std::wstring name = app.currentLanguage ? app.currentLanguage->helpfile : std::wstring();
  const auto folder = vellamora::GetPaths().ProgramFolder();
  LangWindow texts;
  texts.LoadWindowTexts(vellamora::kCommandTextsSection, app.currentLanguage, app.defaultLanguage);
  if (const auto file = vellamora::HelpFilePath(folder, name)) {
    // The program's own viewer shows the help: a desktop without a browser,
    // or whose opener fails after it has started, would show nothing at all.
    vellamora::CHTMLDlg viewer(this, app.currentLanguage, app.defaultLanguage);
    viewer.FilePath = file->string();
    viewer.Title = ShownHelpText(texts.GetLangText(vellamora::kHelpCaptionText));
    viewer.UseTitle = true;
    viewer.DoModal();
    return;
  }
  std::wstring text = ShownHelpText(texts.GetLangText(vellamora::kHelpMissingText));
  const std::wstring shownPath = vellamora::Utf8ToWide((folder / vellamora::WideToUtf8(name)).string());
  // Only the first percent sign is replaced, so "No file %." with /opt/a/help.htm reads "No file
  // /opt/a/help.htm."; a text without the mark is shown as it is.
  if (const auto mark = text.find(L'%'); mark != std::wstring::npos) text.replace(mark, 1, shownPath);
  GetNotifier().ShowMessage(text, ShownHelpText(texts.GetLangText(vellamora::kHelpCaptionText)),
                            vellamora::kBoxOk | vellamora::kIconWarning);
}

namespace vellamora {

namespace {
constexpr CommandBinding kHelpMenu[] = {
    {kCmdHelp, kToolHelp, WindowHandler<&CCorvantDlg::OnHelp>},
    {kCmdAbout, 0, SettingsHandler<&SettingsCommands::OnAppAbout>},
};
}  // namespace

std::span<const CommandBinding> HelpMenuCommands() { return kHelpMenu; }

}  // namespace vellamora

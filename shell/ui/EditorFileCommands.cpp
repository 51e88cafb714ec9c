/*
 * Carries out the find, font, help, Base64 file and mail-text commands on behalf of the main
 * window. A command id enters through Route, which picks the handler; the handler fetches the
 * message editor from the window anew each time, so no editor pointer is held between commands.
 * Find requests come back as events bound on the window in the constructor, and the dialog pointer
 * tells whether a search is open. The search position lives in the dialog while it is open and in
 * this object between openings. Results and failures are told through the notifier, with texts
 * from two language sections.
 */
#include "shell/ui/EditorFileCommands.h"

#include <wx/fontdata.h>
#include <wx/fontdlg.h>

#include "editors/ui/CHTMLDlg.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/FileDialogs.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "foundation/LanguageText.h"
#include "foundation/Services.h"
#include "message/HeaderCodecs.h"
#include "platform/Utf8.h"
#include "shell/ApplicationState.h"
#include "shell/Base64Files.h"
#include "shell/CommandTexts.h"
#include "shell/HelpFile.h"
#include "shell/MoreCommandIds.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CFindDlg.h"
#include "foundation/ui/PromptDlg.h"

using vellamora::GetApplicationState;
using vellamora::GetNotifier;

namespace {

// Texts of the window section "main".
constexpr int kNotFoundText = 13;
// These ids are looked up through the main window; ids such as kHelpCaptionText belong to the
// section held in texts_. The same number means a different text in each, so an id must go to its
// own holder.
constexpr int kBase64FilterText = 60;
constexpr int kEncodeSourceTitleText = 61;
constexpr int kEncodeTargetTitleText = 62;
constexpr int kBase64CaptionText = 63;
constexpr int kEncodedText = 64;
constexpr int kDecodeSourceTitleText = 65;
constexpr int kDecodeTargetTitleText = 66;
constexpr int kDecodedText = 67;
constexpr int kMailTextCaptionText = 105;
constexpr int kDecodedMailTextCaptionText = 106;

// Unescaping comes first, so that a NUL it produces also ends the text. For example "Done", NUL,
// "rest" gives "Done"; without a NUL, find returns npos and substr keeps the whole text.
std::wstring Shown(const std::wstring& languageText) {
  std::wstring text = vellamora::UnescapeLanguageText(languageText);
  return text.substr(0, text.find(L'\0'));
}

}  // namespace

EditorFileCommands::EditorFileCommands(CCorvantDlg& window) : window_(window) {
  const auto& app = GetApplicationState();
  texts_.LoadWindowTexts(vellamora::kCommandTextsSection, app.currentLanguage, app.defaultLanguage);
  window_.Bind(EVT_FIND_NEXT, &EditorFileCommands::OnFindNext, this);
  window_.Bind(EVT_FIND_CLOSE, &EditorFileCommands::OnFindClose, this);
}

EditorFileCommands::~EditorFileCommands() = default;

// True means that the command belongs here, not that it succeeded: a cancelled file dialog still
// gives true. The menu id and the tool id of a command share one handler.
bool EditorFileCommands::Route(int command) {
  using namespace vellamora;
  switch (command) {
    case kCmdFind:
    case kToolFind: OnFind(); return true;
    case kCmdFont:
    case kToolFont: OnFont(); return true;
    case kCmdHelp:
    case kToolHelp: OnHelp(); return true;
    case kCmdEncodeBase64: OnEncodeBase64(); return true;
    case kCmdDecodeBase64: OnDecodeBase64(); return true;
    case kCmdDecodeMailText: OnDecodeMailText(); return true;
    default: return false;
  }
}

void EditorFileCommands::OnFind() {
  // A set pointer means that the dialog is already open, so it is brought to the front instead of
  // making a second one.
  if (findDialog_) {
    findDialog_->Raise();
    findDialog_->SetFocus();
    return;
  }
  const auto& app = GetApplicationState();
  findDialog_ = new CFindDlg;
  if (!findDialog_->Create(&window_, app.currentLanguage, app.defaultLanguage)) {
    // A dialog that was not created must not stay in the pointer, or the next Find would try to
    // raise it instead of making a new one.
    delete findDialog_;
    findDialog_ = nullptr;
    return;
  }
  // A reopened dialog goes on from the last match.
  findDialog_->nextSearchPosition = nextSearchPosition_;
  findDialog_->Show();
}

void EditorFileCommands::OnFindNext(FindRequestEvent& event) {
  // The request is taken before the checks, so the unique_ptr frees it on the early return too.
  std::unique_ptr<vellamora::FindRequest> request = event.TakeRequest();
  vellamora::ExtEdit* editor = window_.MessageEditor();
  if (!request || !editor || !findDialog_) return;
  if (vellamora::FindNextInMessage(editor->Model(), *request, findDialog_->nextSearchPosition)) {
    editor->Refresh();
    return;
  }
  GetNotifier().ShowMessage(Shown(window_.GetLangText(kNotFoundText)), L"Vellamora", vellamora::kIconInformation);
}

void EditorFileCommands::OnFindClose(FindRequestEvent&) { CloseDialogs(); }

void EditorFileCommands::CloseDialogs() {
  if (!findDialog_) return;
  // The position is read before Destroy, as the dialog holds the only current copy. Clearing the
  // pointer afterwards makes a second call do nothing and lets the next Find build a new dialog.
  nextSearchPosition_ = findDialog_->nextSearchPosition;
  findDialog_->Destroy();
  findDialog_ = nullptr;
}

void EditorFileCommands::OnFont() {
  vellamora::ExtEdit* editor = window_.MessageEditor();
  if (!editor) return;
  wxFontData data;
  data.SetInitialFont(editor->GetEditorFont());
  wxFontDialog dialog(&window_, data);
  // Cancel leaves the editor's font untouched.
  if (dialog.ShowModal() != wxID_OK) return;
  editor->SetEditorFont(dialog.GetFontData().GetChosenFont());
  // The layout is redone after the new font is set and before the repaint is asked for, so that
  // the repaint does not show the old font's layout.
  editor->RefreshLayout();
  editor->Refresh();
}

void EditorFileCommands::OnHelp() {
  const auto& app = GetApplicationState();
  // Without a current language the name is empty, and the lookup below still runs with it.
  const std::wstring name = app.currentLanguage ? app.currentLanguage->helpfile : std::wstring();
  const auto folder = vellamora::GetPaths().ProgramFolder();
  if (const auto file = vellamora::HelpFilePath(folder, name)) {
    // The program's own viewer shows the help: a desktop without a browser,
    // or whose opener fails after it has started, would show nothing at all.
    vellamora::CHTMLDlg viewer(&window_, app.currentLanguage, app.defaultLanguage);
    viewer.FilePath = file->string();
    viewer.Title = Shown(texts_.GetLangText(vellamora::kHelpCaptionText));
    viewer.UseTitle = true;
    viewer.DoModal();
    return;
  }
  std::wstring text = Shown(texts_.GetLangText(vellamora::kHelpMissingText));
  const std::wstring shownPath = vellamora::Utf8ToWide((folder / vellamora::WideToUtf8(name)).string());
  // Only the first % gives way to the path; a text without one is shown unchanged.
  if (const auto mark = text.find(L'%'); mark != std::wstring::npos) text.replace(mark, 1, shownPath);
  GetNotifier().ShowMessage(text, Shown(texts_.GetLangText(vellamora::kHelpCaptionText)),
                            vellamora::kBoxOk | vellamora::kIconWarning);
}

namespace {

struct FilePair {
  std::wstring source, target;
};

// Gives both paths or neither: a cancelled source dialog skips the target dialog, and a cancelled
// target dialog drops the source already chosen. Callers therefore need to test only the target.
FilePair AskFilePair(CCorvantDlg& window, int sourceTitle, int targetTitle) {
  const std::wstring folder = GetApplicationState().programFolder;
  const std::wstring filters = window.GetLangText(kBase64FilterText);
  FilePair files;
  wxWindow* owner = &window;
  files.source = BrowseOpenFile(folder.c_str(), filters.c_str(), owner, window.GetLangText(sourceTitle).c_str());
  if (files.source.empty()) return {};
  files.target = BrowseSaveFile(folder.c_str(), filters.c_str(), owner, window.GetLangText(targetTitle).c_str());
  if (files.target.empty()) return {};
  return files;
}

}  // namespace

void EditorFileCommands::OnEncodeBase64() {
  const FilePair files = AskFilePair(window_, kEncodeSourceTitleText, kEncodeTargetTitleText);
  if (files.target.empty()) return;
  const auto result = vellamora::EncodeFileToBase64(vellamora::OsPathFromWide(files.source.c_str()),
                                                    vellamora::OsPathFromWide(files.target.c_str()));
  if (result != vellamora::Base64FileResult::Done) {
    // The box names the file at fault: the source if it could not be read, otherwise the target.
    const std::wstring& path = result == vellamora::Base64FileResult::SourceUnreadable ? files.source : files.target;
    GetNotifier().ShowMessage(path, vellamora::FileErrorCaption(), vellamora::kBoxOk | vellamora::kIconError);
    return;
  }
  GetNotifier().ShowMessage(window_.GetLangText(kEncodedText), window_.GetLangText(kBase64CaptionText),
                            vellamora::kIconInformation);
}

void EditorFileCommands::OnDecodeBase64() {
  const FilePair files = AskFilePair(window_, kDecodeSourceTitleText, kDecodeTargetTitleText);
  if (files.target.empty()) return;
  const auto result = vellamora::DecodeFileFromBase64(vellamora::OsPathFromWide(files.source.c_str()),
                                                      vellamora::OsPathFromWide(files.target.c_str()));
  switch (result) {
    case vellamora::Base64FileResult::Done:
      GetNotifier().ShowMessage(window_.GetLangText(kDecodedText), window_.GetLangText(kBase64CaptionText),
                                vellamora::kIconInformation);
      return;
    // Content that is not Base64 gets its own message, since naming a path would not tell the user
    // what is wrong.
    case vellamora::Base64FileResult::NotBase64:
      GetNotifier().ShowMessage(texts_.GetLangText(vellamora::kBase64InvalidText),
                                window_.GetLangText(kBase64CaptionText), vellamora::kBoxOk | vellamora::kIconError);
      return;
    default:
      GetNotifier().ShowMessage(result == vellamora::Base64FileResult::SourceUnreadable ? files.source : files.target,
                                vellamora::FileErrorCaption(), vellamora::kBoxOk | vellamora::kIconError);
  }
}

void EditorFileCommands::OnDecodeMailText() {
  PromptDlg ask(&window_);
  // Anything but OK ends the command before the second prompt opens.
  if (ask.DoPrompt(window_.GetLangText(kMailTextCaptionText), L"") != kPromptOk) return;
  PromptDlg show(&window_);
  // The second prompt only displays the decoded text; its answer is ignored and nothing is written
  // back to the message.
  show.DoPrompt(window_.GetLangText(kDecodedMailTextCaptionText), DecodeEncodedWords(ask.Result()));
}

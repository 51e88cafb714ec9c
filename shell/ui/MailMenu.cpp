/*
 * Carries out the Mail menu's commands on the main window. Sending and receiving share
 * StartMailJob and differ only in the mode. The viewer builds a temporary page, from the message
 * being edited on the sending page or from a stored mail on the others, and opens it in a modal
 * dialog. The Base64 commands ask for two files through AskFilePair and report the outcome in a
 * message box. The table at the end binds these methods and the recipient list's commands to their
 * ids.
 */
#include "shell/ui/CCorvantDlg.h"

#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editors/ui/CHTMLDlg.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/FileDialogs.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"
#include "message/HeaderWords.h"
#include "message/TemplateFields.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/ApplicationState.h"
#include "shell/Base64Files.h"
#include "shell/CommandTexts.h"
#include "shell/MenuCommandIds.h"
#include "shell/MessageViewFile.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/CorvantMainTab3.h"
#include "shell/ui/MenuCommandTable.h"
#include "foundation/ui/PromptDlg.h"
#include "shell/ui/RecipientListCommands.h"
#include "transport/MailJob.h"

// The Mail menu: sending and receiving, the recipient list's and the
// message's commands, the message viewer, and the Base64 and mail-text
// conversions.

using vellamora::GetApplicationState;
using vellamora::GetNotifier;

namespace {

// Texts of the window section "main".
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
// The captions of the received-mail columns, shown beside the fields of a viewed message.
constexpr int kFromCaptionText = 97;
constexpr int kToCaptionText = 98;
constexpr int kSubjectCaptionText = 99;
constexpr int kDateCaptionText = 100;
constexpr int kSenderCaptionText = 101;

// The list's selection mark: the selected row, else the focused one; -1 for none.
long SelectionMark(const wxListCtrl* list) {
  if (list == nullptr) return -1;
  const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  // Row 0 is a valid selection, so the test is for zero or more; GetNextItem gives -1 when nothing
  // matches.
  return selected >= 0 ? selected : list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

// The texts of the window section "commands".
LangWindow CommandTexts() {
  // The window's own GetLangText serves the section "main" here; the texts of this other section
  // need their own LangWindow, filled on each call from the languages current at that moment.
  const auto& app = GetApplicationState();
  LangWindow texts;
  texts.LoadWindowTexts(vellamora::kCommandTextsSection, app.currentLanguage, app.defaultLanguage);
  return texts;
}

// AskFilePair fills both names or neither, so its callers test the target alone.
struct FilePair {
  std::wstring source, target;
};

FilePair AskFilePair(CCorvantDlg& window, int sourceTitle, int targetTitle) {
  const std::wstring folder = GetApplicationState().programFolder;
  const std::wstring filters = window.GetLangText(kBase64FilterText);
  FilePair files;
  wxWindow* owner = &window;
  files.source = BrowseOpenFile(folder.c_str(), filters.c_str(), owner, window.GetLangText(sourceTitle).c_str());
  // An empty answer ends the asking, so the second dialog isn't opened.
  if (files.source.empty()) return {};
  files.target = BrowseSaveFile(folder.c_str(), filters.c_str(), owner, window.GetLangText(targetTitle).c_str());
  if (files.target.empty()) return {};
  return files;
}

}  // namespace

void CCorvantDlg::OnSend() { StartMailJob(MailJob::kSendMode); }
void CCorvantDlg::OnReceive() { StartMailJob(MailJob::kReceiveMode); }
void CCorvantDlg::OnStop() { GetApplicationState().RequestMailJobStop(); }

void CCorvantDlg::OnViewMessages() {
  using namespace vellamora;
  if (!pageSwitcher_) return;
  auto& app = GetApplicationState();
  const int page = pageSwitcher_->GetCurrentPage();
  // Filled by position, so the order must stay that of the MessageViewCaptions fields.
  const MessageViewCaptions captions{GetLangText(kFromCaptionText), GetLangText(kToCaptionText),
                                     GetLangText(kSubjectCaptionText), GetLangText(kDateCaptionText),
                                     GetLangText(kSenderCaptionText)};
  // Declared at method level because the viewer below is modal: the object lives until DoModal has
  // returned, whichever branch wrote the page.
  const std::unique_ptr<TemporaryViewFile> temporary = TemporaryViewFile::Create();
  if (!temporary) return;
  std::string baseFolder;
  if (page == kSendingTab) {
    CProject* project = app.project.get();
    auto* tab = dynamic_cast<CorvantMainTab1*>(Page(kSendingTab));
    if (project == nullptr || tab == nullptr) return;
    // This changes the project itself, not a copy: the message file stays the HTML source after
    // the viewer closes. It has to come before the base folder is worked out from MessageFile
    // further down.
    if (!project->HtmlSourceFile.empty()) project->MessageFile = project->HtmlSourceFile;
    // The message as the send job makes it for the selected row (the first
    // when none is): the editor's text and the subject as they stand now.
    const long selected = SelectionMark(tab->RecipientList());
    const TemplateFieldSource source{project, RecipientColumnNames()};
    const std::wstring subject = tab->SubjectBox() ? tab->SubjectBox()->GetValue().ToStdWstring() : project->Subject;
    const std::wstring text = tab->MessageEditor() ? tab->MessageEditor()->GetText() : project->MessageText;
    if (!WriteMessageViewPage(
            OutgoingMessageForRow(source, subject, text, selected < 0 ? 0 : static_cast<int>(selected), captions),
            temporary->Path()))
      return;
    // The page's pictures lie beside its file, as the send job finds them.
    const std::wstring messageFile =
        project->MessageFile.empty() ? project->DocsFolder + L"/message.htm" : project->MessageFile;
    // With no message file and DocsFolder /home/docs the name is /home/docs/message.htm and the
    // base folder /home/docs. With both empty the name would be /message.htm and its parent the
    // root, so the base folder is left empty instead.
    if (!project->MessageFile.empty() || !project->DocsFolder.empty())
      baseFolder = std::filesystem::path(WideToUtf8(messageFile)).parent_path().string();
  } else {
    // Every page but the sending and receiving ones is taken as the filtering page. A null list
    // needs no test of its own, as SelectionMark answers -1 for it.
    const wxListCtrl* list = page == kReceivingTab ? ReceivedList() : (tab3_ ? tab3_->FilteredList() : nullptr);
    const std::vector<std::wstring>& paths = page == kReceivingTab ? app.receivedMailPaths : app.filteredMailPaths;
    const long row = SelectionMark(list);
    // The list row is the index into the paths, so both must grow together, as the window port's
    // calls make them do. With three paths row 3 is refused, as is -1 for no row; the sign is
    // tested first because the cast would turn -1 into a huge number.
    if (row < 0 || static_cast<size_t>(row) >= paths.size()) return;
    const CProject* project = app.project.get();
    // Without a project the encoding name is empty; the stored mail is still handed to the viewer.
    WriteMessageViewFile(std::filesystem::path(WideToUtf8(paths[static_cast<size_t>(row)])), temporary->Path(),
                         project ? project->SettingsRecord->SendEncodeName : std::wstring(), captions);
  }
  CHTMLDlg viewer(this, app.currentLanguage, app.defaultLanguage);
  viewer.FilePath = temporary->Path().string();
  viewer.BaseFolder = baseFolder;
  viewer.DoModal();
}

void CCorvantDlg::OnEncodeBase64() {
  const FilePair files = AskFilePair(*this, kEncodeSourceTitleText, kEncodeTargetTitleText);
  if (files.target.empty()) return;
  const auto result = vellamora::EncodeFileToBase64(vellamora::OsPathFromWide(files.source.c_str()),
                                                    vellamora::OsPathFromWide(files.target.c_str()));
  if (result != vellamora::Base64FileResult::Done) {
    // The message is the path alone: the source when it couldn't be read, otherwise the target.
    const std::wstring& path = result == vellamora::Base64FileResult::SourceUnreadable ? files.source : files.target;
    GetNotifier().ShowMessage(path, vellamora::FileErrorCaption(), vellamora::kBoxOk | vellamora::kIconError);
    return;
  }
  GetNotifier().ShowMessage(GetLangText(kEncodedText), GetLangText(kBase64CaptionText), vellamora::kIconInformation);
}

void CCorvantDlg::OnDecodeBase64() {
  const FilePair files = AskFilePair(*this, kDecodeSourceTitleText, kDecodeTargetTitleText);
  if (files.target.empty()) return;
  const auto result = vellamora::DecodeFileFromBase64(vellamora::OsPathFromWide(files.source.c_str()),
                                                      vellamora::OsPathFromWide(files.target.c_str()));
  switch (result) {
    case vellamora::Base64FileResult::Done:
      GetNotifier().ShowMessage(GetLangText(kDecodedText), GetLangText(kBase64CaptionText),
                                vellamora::kIconInformation);
      return;
    case vellamora::Base64FileResult::NotBase64:
      GetNotifier().ShowMessage(CommandTexts().GetLangText(vellamora::kBase64InvalidText),
                                GetLangText(kBase64CaptionText), vellamora::kBoxOk | vellamora::kIconError);
      return;
    // Only SourceUnreadable is put down to the source file; whatever else arrives here names the
    // target.
    default:
      GetNotifier().ShowMessage(result == vellamora::Base64FileResult::SourceUnreadable ? files.source : files.target,
                                vellamora::FileErrorCaption(), vellamora::kBoxOk | vellamora::kIconError);
  }
}

void CCorvantDlg::OnDecodeMailText() {
  PromptDlg ask(this);
  if (ask.DoPrompt(GetLangText(kMailTextCaptionText), L"") != kPromptOk) return;
  PromptDlg show(this);
  // The second box only shows the decoded text: its answer and any edit in it are dropped.
  show.DoPrompt(GetLangText(kDecodedMailTextCaptionText), DecodeEncodedWords(ask.Result()));
}

namespace vellamora {

namespace {
// The lookup takes the first row that matches, and a row holds just one twin. kCmdAddTable already
// uses its twin for kToolAddTable, so kToolRecipients has a row of its own with the same handler.
// ListHandler rows do nothing until the window has its list commands.
constexpr CommandBinding kMailMenu[] = {
    {kCmdSend, kToolSend, WindowHandler<&CCorvantDlg::OnSend>},
    {kCmdReceive, 0, WindowHandler<&CCorvantDlg::OnReceive>},
    {kCmdStop, kToolStop, WindowHandler<&CCorvantDlg::OnStop>},
    {kCmdAddFile, kToolAddFile, ListHandler<&RecipientListCommands::OnAddFile>},
    {kCmdDeleteFile, 0, ListHandler<&RecipientListCommands::OnDeleteFile>},
    {kCmdAddRecipient, 0, ListHandler<&RecipientListCommands::OnAddRecipient>},
    {kCmdAddColumn, kCmdAddColumnKey, ListHandler<&RecipientListCommands::OnAddColumn>},
    {kCmdAddMessage, 0, ListHandler<&RecipientListCommands::OnAddMessage>},
    {kCmdTableEditMode, kToolTableEditMode, ListHandler<&RecipientListCommands::OnTableEditMode>},
    {kCmdAddTable, kToolAddTable, ListHandler<&RecipientListCommands::OnAddTable>},
    {kToolRecipients, 0, ListHandler<&RecipientListCommands::OnAddTable>},
    {kCmdViewMessages, kViewMessagesMessage, WindowHandler<&CCorvantDlg::OnViewMessages>},
    {kCmdGoToRow, 0, ListHandler<&RecipientListCommands::OnGoToRow>},
    {kCmdEncodeBase64, 0, WindowHandler<&CCorvantDlg::OnEncodeBase64>},
    {kCmdDecodeBase64, 0, WindowHandler<&CCorvantDlg::OnDecodeBase64>},
    {kCmdDecodeMailText, 0, WindowHandler<&CCorvantDlg::OnDecodeMailText>},
};
}  // namespace

std::span<const CommandBinding> MailMenuCommands() { return kMailMenu; }

}  // namespace vellamora

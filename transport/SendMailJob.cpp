#include "transport/SendMailJob.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/CodePages.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/ErrorLogFile.h"
#include "foundation/SoundPlayer.h"
#include "formula/EquationItem.h"
#include "message/CMailMessage.h"
#include "message/HtmlPageIntake.h"
#include "message/SendCharsetNames.h"
#include "message/TemplateFields.h"
#include "platform/CodePageConversion.h"
#include "project/CProject.h"
#include "foundation/AnsiText.h"
#include "foundation/LangWindow.h"
#include "foundation/LanguageText.h"
#include "foundation/OptionsData.h"
#include "transport/CSmtp.h"
#include "transport/JobReport.h"
#include "transport/PackedTexts.h"
#include "transport/MailJob.h"
#include "transport/MailerTextExchange.h"
#include "transport/SendErrorRecovery.h"
#include "transport/SmtpErrorTexts.h"
#include "transport/WindowPort.h"
#include "transport/JobLogs.h"
#include "transport/MailHeaderText.h"
#include "transport/MailJobTexts.h"
#include "transport/SendAddressCell.h"

namespace {

using vellamora::AnsiToWideText;
using vellamora::WideToAnsiText;

// Texts of the main window's section.
constexpr int kConnectFailedCaption = 17;
constexpr int kDoneCaption = 32;
constexpr int kConnectFailedText = 71;
constexpr int kReportCaption = 72;
constexpr int kFirstReportLabel = 116;
constexpr int kMissingDataText = 134;
constexpr int kMissingDataCaption = 135;
constexpr int kSentCountText = 147;

constexpr std::uint64_t kConnectionCheckInterval = 40000;
constexpr std::uint64_t kLogInterval = 12000;
// How long a wait sleeps before it looks at the stop flag again.
constexpr std::uint32_t kWaitStep = 100;
constexpr std::uint32_t kMailerTextPoll = 10;
// Send gives false when the attachments cannot be read or are too large.
constexpr int kMessageTooBig = 405;

// Addresses compared as mail servers compare them in practice: letter case
// ignored. Kept narrow: the job holds one key for every address it mailed.
std::string AddressKey(const std::wstring& address) {
  std::string key = WideToAnsiText(address);
  for (auto& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The texts of the client's error codes in the job's interface language.
SmtpErrorTexts LoadSmtpErrorTexts(const MailJob& job) {
  LangWindow section;
  section.LoadWindowTexts(L"smtp_errors", job.currentLanguage, job.defaultLanguage);
  std::vector<std::wstring> texts;
  for (std::size_t i = 0; i < SmtpErrorTexts::SectionSize(); ++i) {
    const std::wstring text = section.GetLangText(static_cast<int>(i));
    texts.push_back(text == L"EMPTY" ? std::wstring() : text);
  }
  return SmtpErrorTexts(std::move(texts));
}

// A file of the project as the file system names it.
std::string OsPathText(const std::wstring& path) { return vellamora::OsPathFromWide(path.c_str()).string(); }

// How the row loop ended.
enum class Ending {
  kFinished,  // every row done, Stop, missing data or an error that ended the job: result 1
  kUserStop,  // the user answered to stop after repeated failures: result 0
};

class SendJob {
 public:
  explicit SendJob(MailJob& job)
      : job_(job),
        project_(*job.project),
        settings_(*job.project->SettingsRecord),
        options_(job.options ? *job.options : DefaultOptions()),
        errorTexts_(LoadSmtpErrorTexts(job)) {
    texts_.LoadWindowTexts(L"main", job.currentLanguage, job.defaultLanguage);
    jobTexts_.LoadWindowTexts(vellamora::kMailJobTextSection, job.currentLanguage, job.defaultLanguage);
  }

  int Run();

 private:
  static const OptionsData& DefaultOptions() {
    static const OptionsData options;
    return options;
  }

  bool StopRequested() const { return project_.StopRequested.load() != 0; }
  std::uint64_t Now() const { return vellamora::GetClock().SteadyMilliseconds(); }
  void ReportLine(const std::wstring& line) {
    if (job_.window) job_.window->AddReportLine(line);
  }
  // A text of the section "jobs" with its marks filled; without a language
  // file, the program's own English words.
  std::wstring JobText(int number, const wchar_t* ownWords, const std::vector<std::wstring>& values) const {
    std::wstring text = jobTexts_.GetLangText(number);
    if (text == L"EMPTY") text = ownWords;
    return vellamora::FillLanguageText(text, values);
  }
  void ShowBox(int textNumber, const std::wstring& extra, int captionNumber, unsigned flags) {
    vellamora::GetNotifier().ShowMessage(texts_.GetLangText(textNumber) + extra, texts_.GetLangText(captionNumber),
                                         flags);
  }

  std::wstring WaitForMailerText();
  // An HTML page naming files that are not sent is mailed only when the
  // user, told which, answers Yes.
  bool PageFilesAccepted();
  bool ConnectFirst();
  void PreparePauses();
  // A project whose save failed may still name the outside HTML file its
  // message came from: its files go into the docs folder now, once.
  void TakeInHtmlSource();
  Ending RunRows();
  // The row's name and address cell, and the addresses a message of the row goes to.
  struct RowAddresses {
    std::wstring name;
    // The cell as the report lists it: blanks and tabs cut at both ends.
    std::wstring cell;
    // Usable, each once, none that a message of this job already went to.
    std::vector<std::wstring> recipients;
    // Pieces of the cell that are no address a command can carry.
    std::vector<std::wstring> unusable;
  };
  RowAddresses ReadRowAddresses(int row) const;
  // One row; false when the job ends here (the ending set).
  bool SendRow(int row, Ending& ending);
  // When the job ends on a connection it cannot make again, the rows from
  // this one on that still had someone to send to go on the failed list, so
  // that the report and the log of unsent mail name them.
  void RecordUntriedRows(int firstRow);
  // The multiple-sending pause before this row; false when Stop came during it.
  bool PauseBetweenBatches();
  // What a handled failure means for the row: none to go on with it, else
  // SendRow's result (true: on to the next row, false: the job ends).
  std::optional<bool> LeaveRowAfter(SendErrorOutcome outcome, Ending& ending);
  // RSET and the message of one row over the connection; none when the row
  // goes on to its end, else SendRow's result. delivered: the message went.
  std::optional<bool> TransferRow(int row, const RowAddresses& addresses, Ending& ending, bool& delivered);
  static bool ServerEndedTheConnection(const ECSmtp& error);
  // A new connection in place of one the server ended; raises ECSmtp when it cannot be made.
  void ConnectAgain();
  // False when the row's message cannot be made (the job ends with the ending set).
  bool SetMessage(int row, Ending& ending);
  void SetBody(const vellamora::mail_text::BodyText& body);
  void EndSteps();
  void WriteLogs() {
    if (options_.UseSendCheckHistoryLog) WriteJobLogs(true, report_, options_);
  }
  // The formula failures of the row's texts, each in its own line of the
  // report panel and of the error log; the box showed each text once a job.
  void ReportFormulaFailures(int row, const std::wstring& addressCell);

  MailJob& job_;
  CProject& project_;
  CProjectSettings& settings_;
  const OptionsData& options_;
  LangWindow texts_;
  LangWindow jobTexts_;
  SmtpErrorTexts errorTexts_;

  std::unique_ptr<CSmtp> client_;
  JobReport report_;
  SmtpConnectArguments connection_;
  std::unique_ptr<SendErrorRecovery> recovery_;
  // The HTML page packed for sending, once per job, and its inline parts.
  struct PackedPage {
    struct Part {
      std::wstring contentId;
      std::string path;
    };
    std::wstring html;
    std::vector<Part> parts;
  };
  std::optional<PackedPage> packedPage_;
  // Made on the job's thread with the job: a formula that fails for every
  // row shows its box once.
  FormulaFailureScope formulaFailures_;
  bool connected_ = false;
  // The row loop ended because the connection could not be made again.
  bool connectionLost_ = false;

  int sentCount_ = 0;
  // Every address a message went to in this job, by AddressKey.
  vellamora::PackedTextSet sentAddresses_;
  bool freshConnection_ = false;
  int batchCount_ = 0;
  std::optional<std::uint64_t> batchStart_;
  std::uint64_t pauseMilliseconds_ = 0;
  std::wstring pauseUnit_;
  std::uint64_t lastCheck_ = 0;
  std::uint64_t lastLog_ = 0;
  int rows_ = 0;
  // The row the Stop command ended the mailing before, when it did.
  std::optional<int> stoppedAtRow_;
};

std::wstring SendJob::WaitForMailerText() {
  if (job_.window) job_.window->PostQueueMessage(vellamora::kMailerTextRequest, job_.interfaceThread);
  // The window answers at its next timer tick; a Stop meanwhile gives up waiting.
  for (;;) {
    if (auto text = vellamora::TakeMailerTextReply()) return *text;
    if (StopRequested() || !job_.window) return {};
    vellamora::GetClock().SleepMilliseconds(kMailerTextPoll);
  }
}

bool SendJob::PageFilesAccepted() {
  if (settings_.MessageType != 1) return true;
  CMailMessage packing;
  // The page as it is now: outside files stay outside wherever the page moves.
  packing.HtmlFilePath = project_.HtmlSourceFile.empty() ? project_.MessageFile : project_.HtmlSourceFile;
  packing.PackHtmlResources(project_.MessageText, 1, packing.HtmlFilePath);
  if (packing.OutsideFiles.empty() && packing.MissingFiles.empty()) return true;
  std::wstring question;
  if (!packing.OutsideFiles.empty())
    question = JobText(vellamora::kPageFilesLeftOutQuestionText,
                       L"The page of the message shows files that are not sent with it: only files in the page's "
                       L"folder and the folders below it, named relative to the page, are sent. The recipients will "
                       L"not see these:\n%1",
                       {FileListLines(packing.OutsideFiles)}) +
               L"\n";
  if (!packing.MissingFiles.empty())
    question += JobText(vellamora::kPageFilesMissingText,
                        L"The page of the message names files that are not there, so they are not sent: the "
                        L"recipients will not see these:\n%1",
                        {FileListLines(packing.MissingFiles)}) +
                L"\n";
  question += JobText(vellamora::kPageFilesWithoutThemQuestionText, L"Send the mailing without them?", {});
  const int answer = vellamora::GetNotifier().ShowMessage(
      question, JobText(vellamora::kPageFilesLeftOutCaptionText, L"Files not sent", {}),
      vellamora::kBoxYesNo | vellamora::kIconWarning | vellamora::kDefaultButton2);
  return answer == vellamora::kAnswerYes;
}

bool SendJob::ConnectFirst() {
  if (settings_.SecurityType == 1) {
    connection_.securityMode = CSmtp::kTlsFromStart;
  } else if (settings_.SecurityType == 2) {
    connection_.securityMode = CSmtp::kStartTls;
  } else {
    connection_.securityMode = CSmtp::kPlain;
  }
  connection_.server = WideToAnsiText(settings_.SmtpServer);
  connection_.port = static_cast<std::uint16_t>(settings_.SmtpPort);
  connection_.authenticate = settings_.UseLogin ? 1 : 0;
  connection_.login = WideToAnsiText(settings_.Login);
  connection_.password = WideToAnsiText(settings_.SmtpPassword);
  if (options_.VirtualSend) return true;
  try {
    connection_.ConnectClient(*client_);
  } catch (const ECSmtp& error) {
    ShowBox(kConnectFailedText, L"\r\n" + errorTexts_.ErrorText(error), kConnectFailedCaption, vellamora::kIconError);
    return false;
  }
  connected_ = true;
  ReportLine(JobText(vellamora::kConnectedLineText, L"Connect to server %1 to port %2",
                     {settings_.SmtpServer, std::to_wstring(static_cast<std::uint16_t>(settings_.SmtpPort))}));
  if (options_.UseSignal) PlaySoundFile(options_.BeforeSound.c_str());
  return true;
}

void SendJob::TakeInHtmlSource() {
  if (project_.Saved || project_.HtmlSourceFile.empty()) return;
  std::error_code error;
  const bool docsThere = !project_.DocsFolder.empty() &&
                         std::filesystem::is_directory(vellamora::OsPathFromWide(project_.DocsFolder.c_str()), error);
  if (!docsThere) project_.CreateWorkFolder(1);
  std::wstring loaded, reason;
  if (project_.MessageAsLoaded && !project_.DocsFolder.empty() &&
      vellamora::TakeInHtmlPage(project_.HtmlSourceFile, project_.DocsFolder, loaded, reason)) {
    project_.MessageFile = project_.DocsFolder + L"/message.htm";
    project_.MessageText = std::move(loaded);
  }
  project_.HtmlSourceFile.clear();
}

void SendJob::PreparePauses() {
  if (!settings_.MultiSend) return;
  std::uint64_t seconds = static_cast<std::uint64_t>(std::max(settings_.Time, 0));
  switch (settings_.TypeTime) {
    case 0: pauseUnit_ = JobText(vellamora::kSecondsUnitText, L"second", {}); break;
    case 1:
      seconds *= 60;
      pauseUnit_ = JobText(vellamora::kMinutesUnitText, L"minute", {});
      break;
    case 2:
      seconds *= 3600;
      pauseUnit_ = JobText(vellamora::kHoursUnitText, L"hour", {});
      break;
    default: break;
  }
  pauseMilliseconds_ = seconds * 1000;
}

int SendJob::Run() {
  MaintainJobLogs(options_);
  project_.StopRequested.store(0);
  try {
    client_ = std::make_unique<CSmtp>();
  } catch (const ECSmtp& error) {
    ShowBox(kConnectFailedText, L"\r\n" + errorTexts_.ErrorText(error), kConnectFailedCaption, vellamora::kIconError);
    return 0;
  }
  recovery_ =
      std::make_unique<SendErrorRecovery>(*client_, report_, options_, texts_, connection_, job_.window, errorTexts_);

  const std::wstring mailer = WaitForMailerText();
  if ((!project_.Saved || project_.ProjectPath.empty()) && job_.window) job_.window->RunSaveCommand();
  if (project_.ProjectPath.empty()) return 0;
  for (int i = 0; i < 4; ++i) report_.labels[i] = texts_.GetLangText(kFirstReportLabel + i);
  report_.pageTitle = texts_.GetLangText(kJobReportPageTitleText);

  Ending ending = Ending::kFinished;
  rows_ = project_.Recipients.GetRowCount();
  if (StopRequested()) {
    stoppedAtRow_ = 0;
  } else {
    if (!PageFilesAccepted() || !ConnectFirst()) return 0;
    client_->SetXMailer(WideToAnsiText(mailer));
    client_->SetMailerFlag(true);
    // Names and subjects go out in the project's send charset (UTF-8 for a
    // text it cannot hold), whatever the ANSI code page holds.
    client_->SetHeaderCharset(std::string(SendCharsetNameAt(settings_.SendEncode)));
    if (job_.window) {
      job_.window->SetProgress(0, rows_);
      job_.window->SetProgressState(vellamora::JobProgressState::kIndeterminate);
    }
    if (job_.runMainScript) job_.runMainScript(settings_.MainScript);
    TakeInHtmlSource();
    PreparePauses();
    lastCheck_ = lastLog_ = Now();
    ending = RunRows();
  }
  EndSteps();
  return ending == Ending::kUserStop ? 0 : 1;
}

Ending SendJob::RunRows() {
  Ending ending = Ending::kFinished;
  int row = 0;
  try {
    for (; row < rows_; ++row) {
      if (!SendRow(row, ending)) {
        if (connectionLost_) RecordUntriedRows(row + 1);
        return ending;
      }
    }
  } catch (const ECSmtp& error) {
    // A connection that could not be made again: the job ends here, before this row was sent.
    report_.lastError = errorTexts_.ErrorText(error);
    recovery_->ShowLine(*report_.lastError);
    RecordUntriedRows(row);
  } catch (const std::exception& error) {
    report_.lastError = AnsiToWideText(error.what());
    recovery_->ShowLine(*report_.lastError);
    RecordUntriedRows(row);
  }
  return ending;
}

void SendJob::RecordUntriedRows(int firstRow) {
  for (int row = firstRow; row < rows_; ++row) {
    const RowAddresses addresses = ReadRowAddresses(row);
    // Their one reason, the lost connection, is the report's last error: the log says it once.
    if (!addresses.recipients.empty()) report_.AddFailure(WideToAnsiText(addresses.cell), {});
  }
}

bool SendJob::PauseBetweenBatches() {
  if (!batchStart_) batchStart_ = Now();
  ++batchCount_;
  if (batchCount_ <= settings_.Count || StopRequested()) return true;
  try {
    client_->Disconnect();
  } catch (const ECSmtp&) {
    // The connection goes either way, and a new one is made after the pause.
  }
  ReportLine(JobText(vellamora::kWaitingLineText, L"Waiting %1 %2", {std::to_wstring(settings_.Time), pauseUnit_}));
  const std::uint64_t end = *batchStart_ + pauseMilliseconds_;
  for (std::uint64_t now = Now(); now <= end; now = Now()) {
    if (StopRequested()) return false;
    vellamora::GetClock().SleepMilliseconds(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(end - now + 1, kWaitStep)));
  }
  batchCount_ = 0;
  batchStart_.reset();
  if (!client_->CheckConnection(0)) connection_.ConnectClient(*client_);
  freshConnection_ = true;
  return true;
}

SendJob::RowAddresses SendJob::ReadRowAddresses(int row) const {
  const auto column = [&](std::int32_t index) {
    return index >= 0 && index < static_cast<std::int32_t>(job_.columnNames.size())
               ? GetRecipientField(job_, job_.columnNames[index], row)
               : std::wstring();
  };
  RowAddresses found;
  found.name = column(job_.nameColumn);
  const std::wstring cell = column(job_.emailColumn);
  AddressCellPieces pieces = SplitAddressCell(cell);
  found.unusable = std::move(pieces.unusable);
  const auto first = cell.find_first_not_of(L" \t");
  if (first != std::wstring::npos) found.cell = cell.substr(first, cell.find_last_not_of(L" \t") - first + 1);
  // Already sent: an address a message of this job went to is left out.
  std::unordered_set<std::string> rowKeys;
  for (auto& address : pieces.addresses) {
    if (!FitsAnAddressPath(WideToAnsiText(address))) {
      found.unusable.push_back(std::move(address));
      continue;
    }
    const std::string key = AddressKey(address);
    if (sentAddresses_.contains(key) || !rowKeys.insert(key).second) continue;
    found.recipients.push_back(std::move(address));
  }
  return found;
}

bool SendJob::SendRow(int row, Ending& ending) {
  RowAddresses addresses = ReadRowAddresses(row);
  for (const auto& piece : addresses.unusable) recovery_->RecordUnusableAddress(piece);
  const std::wstring& name = addresses.name;
  const std::wstring& addressCell = addresses.cell;
  const std::vector<std::wstring>& recipients = addresses.recipients;
  // A row with nobody left is passed over.
  if (recipients.empty()) return true;

  if ((settings_.MultiSend && !PauseBetweenBatches()) || StopRequested()) {
    stoppedAtRow_ = row;
    return false;
  }

  client_->ClearAll();
  if (settings_.Name.empty() || settings_.EMail.empty()) {
    ShowBox(kMissingDataText, {}, kMissingDataCaption, vellamora::kIconError);
    return false;
  }
  client_->SetSenderName(settings_.Name);
  client_->SetSenderMail(WideToAnsiText(settings_.EMail));
  client_->SetReplyTo(WideToAnsiText(settings_.EMail));
  for (const auto& address : recipients) client_->AddRecipient(WideToAnsiText(address).c_str(), name);
  client_->SetXPriority(3);

  if (!options_.VirtualSend && Now() > lastCheck_ + kConnectionCheckInterval) {
    if (!client_->CheckConnection(1)) connection_.ConnectClient(*client_);
    lastCheck_ = Now();
  }
  if (Now() > lastLog_ + kLogInterval) {
    WriteLogs();
    lastLog_ = Now();
  }

  // Whether the row's message went to the server (or, under virtual sending, to its copy).
  bool delivered = false;
  try {
    if (options_.VirtualSend) {
      SaveSentMessageCopy(row, ExpandTemplateFields(job_, project_.MessageText, row));
      delivered = true;
    } else {
      std::optional<bool> leave = TransferRow(row, addresses, ending, delivered);
      ReportFormulaFailures(row, addressCell);
      if (leave) return *leave;
    }
    ReportFormulaFailures(row, addressCell);
  } catch (const vellamora::FilledTextTooLong&) {
    ReportFormulaFailures(row, addressCell);
    // The row's own text is at fault: it fails alone, and the next row goes on.
    recovery_->RecordRowFailure(vellamora::ReplaceEvery(jobTexts_.GetLangText(vellamora::kFilledTextTooLongText), L"%1",
                                                        std::to_wstring(vellamora::kMaxFilledTextCharacters)) +
                                    L"\r\nEMail: " + addressCell,
                                addressCell);
    client_->ClearAll();
    return true;
  }

  if (job_.window && rows_ > 0) {
    job_.window->SetProgress(row + 1, rows_);
    job_.window->SetProgressState(vellamora::JobProgressState::kNormal);
  }
  // A row that failed says so in its own line; this one is for a message that went.
  if (options_.ViewPanel && delivered) ReportLine(JobText(vellamora::kSentToLineText, L"Sent to %1", {addressCell}));
  client_->ClearAll();
  return true;
}

void SendJob::ReportFormulaFailures(int row, const std::wstring& addressCell) {
  for (const std::wstring& failure : formulaFailures_.TakeFailures()) {
    const std::wstring line = JobText(vellamora::kFormulaFailedLineText, L"Row %1 (%2): %3",
                                      {std::to_wstring(row + 1), addressCell, failure});
    if (options_.ViewPanel) ReportLine(line);
    WriteLogLine(line);
  }
}

std::optional<bool> SendJob::TransferRow(int row, const RowAddresses& addresses, Ending& ending, bool& delivered) {
  const std::wstring& addressCell = addresses.cell;
  bool rsetFailed = false;
  if (row != 0 && !freshConnection_) {
    try {
      client_->SendRset();
    } catch (const ECSmtp& error) {
      if (ServerEndedTheConnection(error)) {
        ConnectAgain();
      } else {
        if (const auto leave = LeaveRowAfter(recovery_->OnRsetFailed(error, addressCell), ending)) return leave;
        rsetFailed = true;
      }
    }
  }
  freshConnection_ = false;
  client_->ClearAttachments();
  client_->AttachmentPaths().clear();
  for (const auto& file : project_.Files) {
    client_->AddAttachment(file);
    client_->AttachmentPaths().push_back(OsPathText(file));
  }
  if (!SetMessage(row, ending)) return false;

  std::optional<ECSmtp> failure;
  // The message is made once; a server that ends the connection at any step
  // of it has taken nothing, and it goes again, as it stands, on a new one.
  for (bool again = true;;) {
    try {
      delivered = client_->Send();
      // Nothing went out: a failure like any other, not a message sent.
      if (!delivered) failure = ECSmtp(kMessageTooBig, "the attached files cannot be read or are larger than 5120 KiB");
    } catch (const ECSmtp& error) {
      if (again && ServerEndedTheConnection(error)) {
        again = false;
        ConnectAgain();
        continue;
      }
      failure = error;
    }
    break;
  }
  if (failure) return LeaveRowAfter(recovery_->OnSendFailed(*failure, addressCell), ending);

  ++sentCount_;
  report_.doneList.push_back(WideToAnsiText(addressCell));
  // The row went out over the connection made after the failed RSET:
  // listed as failed as well, it would be sent again from that list.
  if (rsetFailed) {
    const auto& failed = report_.failedList;
    const auto listed = std::find(failed.rbegin(), failed.rend(), report_.doneList.back());
    if (listed != failed.rend()) report_.RemoveFailure(static_cast<std::size_t>(failed.rend() - listed) - 1);
  }
  for (const auto& address : addresses.recipients) sentAddresses_.insert(AddressKey(address));
  return std::nullopt;
}

bool SendJob::ServerEndedTheConnection(const ECSmtp& error) {
  // 421: the service is closing the channel (exim after its messages per
  // connection, a server going down); the reply refused nothing for good.
  return error.GetReplyCode() == 421;
}

void SendJob::ConnectAgain() {
  try {
    client_->Disconnect();
  } catch (const ECSmtp&) {
    // The server has gone already; its connection is closed all the same.
  }
  // One that cannot be made raises out of the row: the job ends as after any lost connection.
  connection_.ConnectClient(*client_);
  freshConnection_ = true;
  lastCheck_ = Now();
}

std::optional<bool> SendJob::LeaveRowAfter(SendErrorOutcome outcome, Ending& ending) {
  switch (outcome) {
    case SendErrorOutcome::SkipRow: return true;
    case SendErrorOutcome::StopJob: ending = Ending::kUserStop; return false;
    case SendErrorOutcome::EndJob: connectionLost_ = true; return false;
    default: return std::nullopt;
  }
}

void SendJob::SetBody(const vellamora::mail_text::BodyText& body) {
  client_->SetCharSet(body.charset);
  client_->SetMessageBody(body.bytes);
}

bool SendJob::SetMessage(int row, Ending& ending) {
  if (settings_.MessageType == 1) {
    if (project_.Subject.empty()) {
      ShowBox(kMissingDataText, {}, kMissingDataCaption, vellamora::kIconError);
      return false;
    }
    // The page is the same for every row: it is packed on the first and its
    // packed text and parts kept; each row fills only its own fields. The
    // job's own project, which need not be the one open in the window by now.
    if (!packedPage_) {
      CMailMessage packing;
      packing.HtmlFilePath = project_.MessageFile;
      packing.PackHtmlResources(project_.MessageText, 1, project_.MessageFile);
      packedPage_.emplace();
      packedPage_->html = std::move(packing.PackedHtml);
      for (const auto& part : packing.InlineResources())
        packedPage_->parts.push_back({part.contentId, OsPathText(part.path)});
    }
    for (const auto& part : packedPage_->parts) {
      client_->AddAttachment(part.contentId);
      client_->AttachmentPaths().push_back(part.path);
    }
    // The subject is filled once per row; the body's "$Subject" fields take it.
    const std::wstring subject = ExpandTemplateFields(job_, project_.Subject, row);
    const std::wstring body = ExpandTemplateFields(job_, packedPage_->html, row, subject);
    client_->SetSubject(subject);
    client_->SetHtml(true);
    // The page goes out in the project's send charset; what that cannot hold
    // goes as character references, so no character the user typed is lost.
    SetBody(vellamora::mail_text::HtmlBody(body, SendCharsetNameAt(settings_.SendEncode)));
  } else {
    const std::wstring subject = ExpandTemplateFields(job_, project_.Subject, row);
    client_->SetSubject(subject);
    client_->SetHtml(false);
    // The text goes out in the project's send charset, like the subject; in
    // UTF-8 when that charset cannot hold all of it.
    SetBody(vellamora::mail_text::PlainBody(ExpandTemplateFields(job_, project_.MessageText, row, subject),
                                            SendCharsetNameAt(settings_.SendEncode)));
  }
  return true;
}

void SendJob::EndSteps() {
  if (job_.window) job_.window->SetProgressState(vellamora::JobProgressState::kNone);
  if (connected_) {
    try {
      client_->Disconnect();
    } catch (const ECSmtp&) {
      // A connection that went away by itself ends all the same.
    }
    ReportLine(JobText(vellamora::kDisconnectedLineText, L"Disconnect server %1", {settings_.SmtpServer}));
  }
  if (job_.window) job_.window->PostQueueMessage(vellamora::kSendJobEndedMessage, nullptr);
  if (options_.UseSignal) PlaySoundFile(options_.AfterSound.c_str());
  if (stoppedAtRow_) {
    // Stopped, not finished: how far it went and the row a new start would come to.
    vellamora::GetNotifier().ShowMessage(
        JobText(vellamora::kSendStoppedText, L"The mailing was stopped. Messages sent: %1.\nNext row: %2 of %3.",
                {std::to_wstring(sentCount_), std::to_wstring(*stoppedAtRow_ + 1), std::to_wstring(rows_)}),
        JobText(vellamora::kSendStoppedCaptionText, L"Mailing stopped", {}), vellamora::kIconInformation);
  } else {
    ShowBox(kSentCountText, std::to_wstring(sentCount_), kDoneCaption, vellamora::kIconInformation);
  }
  if (options_.UseMailReport) {
    report_.caption = texts_.GetLangText(kReportCaption);
    report_.text = texts_.GetLangText(kDoneCaption);
    report_.mode = options_.TypeEndSendMessage;
    ShowJobReport(report_);
  }
  WriteLogs();
}

}  // namespace

int SendMailJob(MailJob& job) {
  if (!job.project || !job.project->SettingsRecord) return 0;
  SendJob sendJob(job);
  return sendJob.Run();
}

#include "transport/ReceiveMailJob.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/Files.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/SoundPlayer.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "foundation/AnsiText.h"
#include "foundation/LangWindow.h"
#include "foundation/OptionsData.h"
#include "transport/CPop3Connection.h"
#include "transport/CPop3Mail.h"
#include "transport/JobReport.h"
#include "transport/MailJobTexts.h"
#include "transport/MailJob.h"
#include "transport/WindowPort.h"
#include "transport/JobLogs.h"
#include "transport/StoredMessages.h"

namespace {

using vellamora::WindowPort;

constexpr int kErrorCaptionText = 17;
constexpr int kConnectFailedText = 75;
constexpr int kFolderCaptionText = 132;
constexpr int kFolderFailedText = 133;
constexpr int kFirstReportLabelText = 120;
constexpr int kEmptyMailboxCaptionText = 48;
constexpr int kEmptyMailboxText = 107;
constexpr int kReceivedCaptionText = 72;
constexpr int kReceivedText = 38;

// The project numbers its modes 0 plain, 1 TLS from the first byte, 2 upgrade;
// the client numbers the last two the other way round.
int ClientSecurityMode(std::int32_t projectMode) {
  switch (projectMode) {
    case 1: return CPop3Connection::kTlsFromStart;
    case 2: return CPop3Connection::kUpgrade;
    default: return CPop3Connection::kPlain;
  }
}

void PlaySignal(const OptionsData& options, const std::wstring& sound) {
  if (options.UseSignal) PlaySoundFile(sound.c_str());
}

void ShowError(const LangWindow& texts, int captionText, int text) {
  vellamora::GetNotifier().ShowMessage(texts.GetLangText(text), texts.GetLangText(captionText),
                                       vellamora::kBoxOk | vellamora::kIconError);
}

void ShowReport(JobReport& report, const OptionsData& options, const LangWindow& texts, int captionText, int text) {
  if (!options.UseMailReport) return;
  report.caption = texts.GetLangText(captionText);
  report.text = texts.GetLangText(text);
  report.mode = options.TypeEndSendMessage;
  ShowJobReport(report);
}

// Where the messages come from: a POP3 mailbox, or, under virtual sending, the
// files of a folder.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // False when the job cannot go on (the user has been told).
  virtual bool Open(int& count) = 0;
  // False when the message could not be had; the record then holds what came.
  virtual bool Fetch(int number, CPop3Mail& mail) = 0;
  // After a failed Fetch: whether the source is gone (a session lost), so
  // that no later message can be had either.
  virtual bool Lost() const { return false; }
  // The file that already holds message number, when it needs no copy.
  virtual std::filesystem::path ExistingFile(int number) const = 0;
  // Removes the messages that are stored safely, when the project asks for
  // it, and ends; a lost source just ends.
  virtual void Finish(const std::vector<int>& storedNumbers) = 0;
  virtual bool KeepsSenders() const = 0;
};

class MailboxSource : public MessageSource {
 public:
  MailboxSource(CPop3Connection& connection, const CProjectSettings& settings, const LangWindow& texts)
      : connection_(connection), settings_(settings), texts_(texts) {}

  bool Open(int& count) override {
    if (!connection_.ConnectAndLogin(settings_.Pop3Server, settings_.Pop3Login, settings_.Pop3Password,
                                     settings_.Pop3Port, ClientSecurityMode(settings_.POP3SecurityType))) {
      ShowError(texts_, kErrorCaptionText, kConnectFailedText);
      return false;
    }
    int totalSize = 0;
    if (!connection_.GetStat(count, totalSize)) {
      // A mailbox that could not be counted is not an empty one.
      ShowError(texts_, kErrorCaptionText, kConnectFailedText);
      connection_.Quit();
      return false;
    }
    return true;
  }

  bool Fetch(int number, CPop3Mail& mail) override {
    if (connection_.RetrieveMessage(number, mail)) return true;
    // A refusal ("-ERR") or a message the list did not name leaves the
    // session as it was; any other failure (the connection dropped, a reply
    // cut off, silence, a reply without end) leaves it unusable.
    const int reason = connection_.LastError();
    lost_ = reason != EPROTONOSUPPORT && reason != EINVAL;
    return false;
  }

  bool Lost() const override { return lost_; }

  std::filesystem::path ExistingFile(int) const override { return {}; }

  void Finish(const std::vector<int>& storedNumbers) override {
    // Nothing more can be said over a lost session; without a QUIT the server deletes nothing.
    if (lost_) {
      connection_.Drop();
      return;
    }
    // Only a message whose file is written and closed may go from the server.
    if (settings_.DelMail) {
      for (int number : storedNumbers) connection_.DeleteMessage(number);
    }
    connection_.Quit();
  }

  bool KeepsSenders() const override { return true; }

 private:
  CPop3Connection& connection_;
  const CProjectSettings& settings_;
  const LangWindow& texts_;
  bool lost_ = false;
};

class FolderSource : public MessageSource {
 public:
  FolderSource(const CProjectSettings& settings, std::filesystem::path storeFolder, const LangWindow& texts)
      : settings_(settings), storeFolder_(std::move(storeFolder)), texts_(texts) {}

  bool Open(int& count) override {
    const std::filesystem::path folder =
        settings_.ReceiveMailFolder.empty()
            ? std::filesystem::path(vellamora::GetPaths().DataRoot().parent_path() / "Mail" / "Check")
            : vellamora::OsPathFromWide(settings_.ReceiveMailFolder.c_str());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
      ShowError(texts_, kFolderCaptionText, kFolderFailedText);
      return false;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.is_regular_file(error)) files_.push_back(entry.path());
    }
    // The files are listed before any is stored; a source that is also the
    // receive folder needs no copies, or every run would double its files.
    sameFolder_ = std::filesystem::equivalent(folder, storeFolder_, error);
    count = static_cast<int>(files_.size());
    return true;
  }

  bool Fetch(int number, CPop3Mail& mail) override {
    std::uint32_t size = 0;
    char* text = ReadWholeFileW(vellamora::Utf8ToWide(files_[number - 1].native()).c_str(), &size);
    if (!text) return false;
    mail.SetText(text, static_cast<std::int32_t>(size));
    return true;
  }

  std::filesystem::path ExistingFile(int number) const override {
    return sameFolder_ ? files_[number - 1] : std::filesystem::path();
  }

  void Finish(const std::vector<int>&) override {}

  bool KeepsSenders() const override { return false; }

 private:
  const CProjectSettings& settings_;
  std::filesystem::path storeFolder_;
  const LangWindow& texts_;
  std::vector<std::filesystem::path> files_;
  bool sameFolder_ = false;
};

}  // namespace

int ReceiveMailJob(MailJob& job) {
  if (!job.project || !job.window) return 0;
  CProject& project = *job.project;
  WindowPort& window = *job.window;
  const OptionsData defaultOptions;
  const OptionsData& options = job.options ? *job.options : defaultOptions;

  MaintainJobLogs(options);
  // A project never saved has no folder for the mail, whatever its saved flag says.
  if (!project.Saved || project.ProjectPath.empty()) {
    window.RunSaveCommand();
    if (project.ProjectPath.empty()) return 0;
  }
  PlaySignal(options, options.BeforeSound);
  LangWindow texts;
  texts.LoadWindowTexts(L"main", job.currentLanguage, job.defaultLanguage);
  JobReport report;
  for (std::size_t i = 0; i < report.labels.size(); ++i) {
    report.labels[i] = texts.GetLangText(kFirstReportLabelText + static_cast<int>(i));
  }
  report.pageTitle = texts.GetLangText(kJobReportPageTitleText);

  const CProjectSettings& settings = *project.SettingsRecord;
  if (!vellamora::PlacesConfirmed(job.placeConsent, settings, vellamora::WriteJob::kReceive, project.ProjectPath))
    return 0;
  const std::filesystem::path folder = vellamora::ReceivedMailFolder(settings);
  std::unique_ptr<CPop3Connection> ownClient;
  if (!job.pop3) ownClient = std::make_unique<CPop3Connection>();
  MailboxSource mailbox(job.pop3 ? *job.pop3 : *ownClient, settings, texts);
  FolderSource files(settings, folder, texts);
  MessageSource& source = options.VirtualSend ? static_cast<MessageSource&>(files) : mailbox;

  int count = 0;
  if (!source.Open(count)) return 0;
  if (count <= 0) {
    source.Finish({});
    ShowReport(report, options, texts, kEmptyMailboxCaptionText, kEmptyMailboxText);
    PlaySignal(options, options.AfterSound);
    return 1;
  }
  window.SetProgressState(vellamora::JobProgressState::kNormal);

  std::vector<int> storedNumbers;
  std::int32_t rows = 0;
  bool lost = false;
  for (int number = 1; number <= count; ++number) {
    CPop3Mail mail;
    // A message that did not come whole or could not be written gets neither
    // a file nor a row, counts as failed, and stays on the server.
    std::filesystem::path path;
    const bool fetched = source.Fetch(number, mail);
    if (!fetched && source.Lost()) {
      lost = true;
      break;
    }
    if (fetched && mail.Text()) {
      path = source.ExistingFile(number);
      if (path.empty()) {
        path = vellamora::StoreReceivedMessage(folder, vellamora::StoredMessageNameStem(mail, number), mail.Text(),
                                               mail.TextLength());
      }
    }
    if (!path.empty()) {
      storedNumbers.push_back(number);
      const auto size = static_cast<std::uintmax_t>(std::max(mail.Size(), 0));
      window.InsertReceivedMailRow(rows++, vellamora::StoredMailRowCells(mail, size),
                                   vellamora::Utf8ToWide(path.native()));
    }
    if (source.KeepsSenders()) {
      if (path.empty())
        report.AddFailure(vellamora::WideToAnsiText(mail.GetFrom()), {});
      else
        report.doneList.push_back(vellamora::WideToAnsiText(mail.GetFrom()));
    }
    window.SetProgress(number, count);
  }

  source.Finish(storedNumbers);
  if (lost) {
    // The rest were never fetched: the user learns how many came, and the
    // logs say the same, instead of a line for each message not received.
    LangWindow jobTexts;
    jobTexts.LoadWindowTexts(vellamora::kMailJobTextSection, job.currentLanguage, job.defaultLanguage);
    const std::wstring text =
        vellamora::ReplaceEvery(vellamora::ReplaceEvery(jobTexts.GetLangText(vellamora::kReceiveLostText), L"%1",
                                                        std::to_wstring(storedNumbers.size())),
                                L"%2", std::to_wstring(count));
    report.lastError = text;
    vellamora::GetNotifier().ShowMessage(text, jobTexts.GetLangText(vellamora::kReceiveLostCaptionText),
                                         vellamora::kBoxOk | vellamora::kIconWarning);
  }
  PlaySignal(options, options.AfterSound);
  ShowReport(report, options, texts, kReceivedCaptionText, kReceivedText);
  window.SetProgressState(vellamora::JobProgressState::kPaused);
  if (options.UseSendCheckHistoryLog) WriteJobLogs(false, report, options);
  return lost ? 0 : 1;
}

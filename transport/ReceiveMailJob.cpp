#include "transport/ReceiveMailJob.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "foundation/Files.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/SoundPlayer.h"
#include "platform/SocketWait.h"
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
#include "transport/StoredMessageIds.h"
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

// Whether a failed command leaves the session usable: a refusal ("-ERR") or
// a message the list did not name changes nothing of it; any other failure
// (the connection dropped, a reply cut off, silence, a reply without end)
// leaves it unusable, and nothing more may be asked of it.
bool LeavesSessionLost(int reason) { return reason != EPROTONOSUPPORT && reason != EINVAL; }

enum class Fetched {
  kWhole,        // the record holds the message
  kFailed,       // it could not be had; the record holds what came
  kStoredBefore  // an earlier receive stored it; it is not fetched again
};

// Where the messages come from: a POP3 mailbox, or, under virtual sending, the
// files of a folder.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // False when the job cannot go on (the user has been told).
  virtual bool Open(int& count) = 0;
  virtual Fetched Fetch(int number, CPop3Mail& mail) = 0;
  // Whether the source is gone (a session lost), so that no later message
  // can be had either.
  virtual bool Lost() const { return false; }
  // After the message's file is written and closed.
  virtual void Stored(int, const CPop3Mail&) {}
  // The file that already holds message number, when it needs no copy.
  virtual std::filesystem::path ExistingFile(int number) const = 0;
  // Removes the messages that are stored safely, when the project asks for
  // it, and ends; a lost source just ends. False when the source was lost,
  // before or while it ended: then every message stays where it was.
  virtual bool Finish(const std::vector<int>& storedNumbers) = 0;
  virtual bool KeepsSenders() const = 0;
  // Why the record of the messages stored before could not be used, if it could not.
  virtual std::optional<vellamora::StoredIdsFailure> RecordFailure() const { return std::nullopt; }
};

class MailboxSource : public MessageSource {
 public:
  MailboxSource(CPop3Connection& connection, const CProjectSettings& settings, const LangWindow& texts,
                const std::filesystem::path& folder)
      : connection_(connection),
        settings_(settings),
        texts_(texts),
        folder_(folder),
        // Another program holding the record longer than a reply may take makes it unusable for the session.
        storedIds_(folder, settings.Pop3Server, settings.Pop3Port, settings.Pop3Login, connection.ReplyTimeout()) {}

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
      if (LeavesSessionLost(connection_.LastError()))
        connection_.Drop();
      else
        connection_.Quit();
      return false;
    }
    if (count > 0) ReadIds(count);
    return true;
  }

  Fetched Fetch(int number, CPop3Mail& mail) override {
    if (idsTrusted_ && storedIds_.Contains(IdOf(number))) return Fetched::kStoredBefore;
    if (idsTrusted_ && StoredBeforeByItsHeader(number)) return Fetched::kStoredBefore;
    if (lost_) return Fetched::kFailed;
    if (connection_.RetrieveMessage(number, mail)) return Fetched::kWhole;
    lost_ = LeavesSessionLost(connection_.LastError());
    return Fetched::kFailed;
  }

  bool Lost() const override { return lost_; }

  // A note that fails is told at the job's end (RecordFailure); the message is stored all the same.
  void Stored(int number, const CPop3Mail& mail) override {
    if (!idsTrusted_) return;
    const std::optional<std::string> fingerprint =
        vellamora::MessageFingerprint(std::string_view(mail.Text(), mail.TextLength()));
    storedIds_.Add(IdOf(number), listedIds_.at(IdOf(number)), fingerprint.value_or(""));
  }

  std::filesystem::path ExistingFile(int) const override { return {}; }

  bool Finish(const std::vector<int>& storedNumbers) override {
    // Nothing more can be said over a lost session; without a QUIT the server deletes nothing.
    if (lost_) {
      connection_.Drop();
      return false;
    }
    // Only a message whose file is written and closed may go from the server.
    std::vector<int> marked;  // the messages whose DELE the server took
    // The ids of the messages still on the server once the QUIT is answered.
    vellamora::ListedIds left = listedIds_;
    if (settings_.DelMail) {
      for (int number : storedNumbers) {
        // A refused DELE leaves that message on the server, where its id
        // keeps it from being stored again; a lost session deletes nothing.
        if (connection_.DeleteMessage(number)) {
          marked.push_back(number);
          left.erase(IdOf(number));
        } else if (!StaysUsable()) {
          return false;
        }
      }
    }
    // The ids of the messages to be deleted leave the record before the
    // QUIT: once it is sent the server may delete them whatever becomes of
    // its answer, and an id the record kept would name as stored the new
    // mail the server may give it to (at worst a message is stored again).
    if (idsTrusted_) storedIds_.KeepOnly(left);
    const auto named = [&](int number) { return storedIds_.Contains(IdOf(number)); };
    if (std::any_of(marked.begin(), marked.end(), named)) {
      // The record could not be written anew: of the messages it names none is deleted.
      if (!connection_.ResetSession()) {
        lost_ = true;
        connection_.Drop();
        return false;
      }
      std::erase_if(marked, named);
      for (int number : marked)
        if (!connection_.DeleteMessage(number) && !StaysUsable()) return false;
    }
    // Without the QUIT's answer the deletions may not have been made.
    if (!connection_.Quit() && !marked.empty()) {
      lost_ = true;
      return false;
    }
    return true;
  }

  bool KeepsSenders() const override { return true; }

  std::optional<vellamora::StoredIdsFailure> RecordFailure() const override { return storedIds_.Failure(); }

 private:
  // The unique ids of the messages, when the server gives them, and their
  // sizes. They are trusted only when each message has an id of its own,
  // whole as the server wrote it, and a size: otherwise (and with a server
  // without UIDL, or a record that cannot be read) every message is fetched
  // and stored, and only what is stored now is deleted, as if no receive
  // had come before.
  void ReadIds(int count) {
    if (!connection_.ListUids()) {
      // The command's answer may still come, into the reply of the next one.
      lost_ = LeavesSessionLost(connection_.LastError());
      return;
    }
    vellamora::ListedIds listed;
    std::map<int, std::string> ids;
    for (int number = 1; number <= count; ++number) {
      std::string id;
      if (!connection_.GetMessageUidBytes(number, id) || id.size() > vellamora::StoredMessageIds::kMaxId) return;
      // An id proves a message stored only with its size as listed (LIST).
      std::uint32_t size = 0;
      if (!connection_.GetMessageSize(number, size)) {
        lost_ = LeavesSessionLost(connection_.LastError());
        return;
      }
      if (!listed.emplace(id, size).second) return;
      ids.emplace(number, std::move(id));
    }
    ids_ = std::move(ids);
    listedIds_ = std::move(listed);
    idsTrusted_ = storedIds_.Load(listedIds_);
  }

  // Whether the message is one stored before that the record holds with
  // another size, or none. A line of the version before sizes counts by its
  // id alone while the mailbox is kept on the server, as that version
  // counted it, and stays as it is: its id may since have been given to
  // other mail, which must not be deleted on that word. Otherwise its header
  // (TOP) must give the fingerprint the record noted with the id, or, for a
  // line that holds none (an earlier version's), that of a message stored in
  // the receive folder or moved on by the filtering; the record then takes
  // the size listed now. A header that cannot be had or tells nothing makes
  // it new mail; a session lost meanwhile is lost_.
  bool StoredBeforeByItsHeader(int number) {
    const std::string id = IdOf(number);
    const vellamora::EarlierNote* earlier = storedIds_.Earlier(id);
    if (!earlier) return false;
    if (earlier->withoutSize && !settings_.DelMail) return true;
    CPop3Mail header;
    if (!connection_.RetrieveHeader(number, header)) {
      lost_ = LeavesSessionLost(connection_.LastError());
      return false;
    }
    const std::optional<std::string> fingerprint =
        vellamora::MessageFingerprint(std::string_view(header.Text(), header.TextLength()));
    if (!fingerprint) return false;
    bool same = std::find(earlier->fingerprints.begin(), earlier->fingerprints.end(), *fingerprint) !=
                earlier->fingerprints.end();
    if (!same && earlier->withoutFingerprint) {
      if (!storedFingerprints_)
        storedFingerprints_ = vellamora::StoredMessageFingerprints({folder_, vellamora::FilteredMailFolder(settings_)});
      same = storedFingerprints_->count(*fingerprint) != 0;
    }
    // Noted with the size listed now; a note that fails is told at the job's end, and the message is fetched.
    return same && storedIds_.Add(id, listedIds_.at(id), *fingerprint);
  }

  // After a failed command: whether the session is still usable; when it is not, it is dropped.
  bool StaysUsable() {
    if (!LeavesSessionLost(connection_.LastError())) return true;
    lost_ = true;
    connection_.Drop();
    return false;
  }

  // The message's id; empty when the server did not list one.
  std::string IdOf(int number) const {
    const auto found = ids_.find(number);
    return found == ids_.end() ? std::string() : found->second;
  }

  CPop3Connection& connection_;
  const CProjectSettings& settings_;
  const LangWindow& texts_;
  std::filesystem::path folder_;
  vellamora::StoredMessageIds storedIds_;
  bool idsTrusted_ = false;
  // The fingerprints of the messages stored in the folders, read once, when a record line without one needs them.
  std::optional<std::unordered_set<std::string>> storedFingerprints_;
  std::map<int, std::string> ids_;
  vellamora::ListedIds listedIds_;  // each id with its message's size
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
      // A hidden file is the jobs' own bookkeeping (what was stored, what is still to move), not a message.
      if (entry.path().filename().string().starts_with('.')) continue;
      if (entry.is_regular_file(error)) files_.push_back(entry.path());
    }
    // The files are listed before any is stored; a source that is also the
    // receive folder needs no copies, or every run would double its files.
    sameFolder_ = std::filesystem::equivalent(folder, storeFolder_, error);
    count = static_cast<int>(files_.size());
    return true;
  }

  Fetched Fetch(int number, CPop3Mail& mail) override {
    std::uint32_t size = 0;
    char* text = ReadWholeFileW(vellamora::Utf8ToWide(files_[number - 1].native()).c_str(), &size);
    if (!text) return Fetched::kFailed;
    mail.SetText(text, static_cast<std::int32_t>(size));
    return Fetched::kWhole;
  }

  std::filesystem::path ExistingFile(int number) const override {
    return sameFolder_ ? files_[number - 1] : std::filesystem::path();
  }

  bool Finish(const std::vector<int>&) override { return true; }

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
  vellamora::RemoveUnfinishedMessages(folder);
  std::unique_ptr<CPop3Connection> ownClient;
  if (!job.pop3) ownClient = std::make_unique<CPop3Connection>();
  MailboxSource mailbox(job.pop3 ? *job.pop3 : *ownClient, settings, texts, folder);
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

  LangWindow jobTexts;
  jobTexts.LoadWindowTexts(vellamora::kMailJobTextSection, job.currentLanguage, job.defaultLanguage);
  // The messages stored safely: in this job, or by an earlier one.
  std::vector<int> storedNumbers;
  std::int32_t rows = 0;
  for (int number = 1; number <= count && !source.Lost(); ++number) {
    CPop3Mail mail;
    // A message that did not come whole or could not be written gets neither
    // a file nor a row, counts as failed, and stays on the server.
    std::filesystem::path path;
    const Fetched fetched = source.Fetch(number, mail);
    if (fetched == Fetched::kStoredBefore) {
      storedNumbers.push_back(number);
      window.SetProgress(number, count);
      continue;
    }
    if (fetched == Fetched::kFailed && source.Lost()) break;
    if (fetched == Fetched::kWhole && mail.Text()) {
      path = source.ExistingFile(number);
      if (path.empty()) {
        path = vellamora::StoreReceivedMessage(folder, vellamora::StoredMessageNameStem(mail, number), mail.Text(),
                                               mail.TextLength());
      }
    }
    if (!path.empty()) {
      storedNumbers.push_back(number);
      source.Stored(number, mail);
      const auto size = static_cast<std::uintmax_t>(std::max(mail.Size(), 0));
      window.InsertReceivedMailRow(rows++, vellamora::StoredMailRowCells(mail, size),
                                   vellamora::Utf8ToWide(path.native()));
    }
    if (source.KeepsSenders()) {
      if (path.empty()) {
        // A message that did not come has no sender to tell it by: its number on the server does.
        std::wstring entry = mail.GetFrom();
        if (entry.empty()) {
          std::wstring words = jobTexts.GetLangText(vellamora::kMessageNumberText);
          if (words == L"EMPTY") words = L"Message %1 of the mailbox";
          entry = vellamora::ReplaceEvery(words, L"%1", std::to_wstring(number));
        }
        report.AddFailure(vellamora::WideToAnsiText(entry), {});
      } else {
        report.doneList.push_back(vellamora::WideToAnsiText(mail.GetFrom()));
      }
    }
    window.SetProgress(number, count);
  }

  // Lost while fetching, deleting or quitting: the server deleted nothing.
  const bool lost = !source.Finish(storedNumbers);
  const std::optional<vellamora::StoredIdsFailure> recordFailure = source.RecordFailure();
  const auto tell = [&](const std::wstring& text) {
    report.lastError = report.lastError ? *report.lastError + L"\r\n" + text : text;
    vellamora::GetNotifier().ShowMessage(text, jobTexts.GetLangText(vellamora::kReceiveLostCaptionText),
                                         vellamora::kBoxOk | vellamora::kIconWarning);
  };
  if (lost) {
    // The user learns how many are stored and that all are still on the
    // server, and the logs say the same, instead of a line for each message
    // not received.
    tell(vellamora::ReplaceEvery(vellamora::ReplaceEvery(jobTexts.GetLangText(vellamora::kReceiveLostText), L"%1",
                                                         std::to_wstring(storedNumbers.size())),
                                 L"%2", std::to_wstring(count)));
  }
  if (recordFailure) {
    // Once for the job, whatever failed how often: the messages are stored
    // all the same, but those left on the server may be stored again.
    tell(vellamora::ReplaceEvery(vellamora::ReplaceEvery(jobTexts.GetLangText(vellamora::kReceivedIdsUnusableText),
                                                         L"%1", vellamora::Utf8ToWide(recordFailure->path.native())),
                                 L"%2", vellamora::Utf8ToWide(vellamora::SystemErrorText(recordFailure->systemError))));
  }
  PlaySignal(options, options.AfterSound);
  ShowReport(report, options, texts, kReceivedCaptionText, kReceivedText);
  window.SetProgressState(vellamora::JobProgressState::kPaused);
  if (options.UseSendCheckHistoryLog) WriteJobLogs(false, report, options);
  return lost ? 0 : 1;
}

#include "transport/StoredMessages.h"

#include <memory>
#include <system_error>

#include "foundation/FailureReports.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/TextConversions.h"
#include "message/HeaderWords.h"
#include "platform/FileSystem.h"
#include "project/CProjectSettings.h"
#include "foundation/AnsiText.h"
#include "transport/CPop3Mail.h"
#include "transport/JobLogs.h"

namespace vellamora {
namespace {

// A random part that collides this often in one folder means something else is wrong.
constexpr int kMaxNameDraws = 100;
// Received mail is private to the user who fetched it.
constexpr unsigned kStoredMessagePermissions = 0600;

std::string NamePart(const std::wstring& headerValue) {
  std::unique_ptr<char[]> kept(KeepNameCharacters(WideToAnsiText(headerValue).c_str()));
  std::string part = kept ? kept.get() : "";
  if (part.size() > kMaxNamePartLength) part.resize(kMaxNamePartLength);
  return part;
}

std::string RandomNamePart() {
  std::unique_ptr<char[]> part(RandomAlnumName(5));
  return part.get();
}

void ReportFileFailure(FileFailure::Kind kind) { ReportFailure(MakeFileFailure(kind)); }

std::wstring StoredMailSender(const CPop3Mail& mail) {
  const std::wstring sender = mail.GetHeaderItem(L"Sender", 0);
  if (!sender.empty()) return DecodeEncodedWords(sender);
  // Most mail names no Sender: the mailbox the server took it from stands in.
  std::wstring path = mail.GetHeaderItem(L"Return-Path", 0);
  if (path.size() >= 2 && path.front() == L'<' && path.back() == L'>') path = path.substr(1, path.size() - 2);
  return path;
}

std::wstring StoredMailSizeInKilobytes(std::uintmax_t fileSize) {
  // Rounded up: a message of a few hundred bytes is not shown as nothing.
  return std::to_wstring(fileSize / 1024 + (fileSize % 1024 != 0 ? 1 : 0));
}

}  // namespace

std::vector<std::wstring> StoredMailRowCells(const CPop3Mail& mail, std::uintmax_t fileSize) {
  return {DecodeEncodedWords(mail.GetFrom()),
          DecodeEncodedWords(mail.GetTo()),
          DecodeEncodedWords(mail.GetSubject()),
          mail.GetDate(),
          StoredMailSender(mail),
          StoredMailSizeInKilobytes(fileSize)};
}

std::filesystem::path ReceivedMailFolder(const CProjectSettings& settings) {
  const std::filesystem::path folder = settings.ReceiveMailFolder.empty()
                                           ? GetPaths().DataRoot() / "Mail" / "Check"
                                           : OsPathFromWide(settings.ReceiveMailFolder.c_str());
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::string StoredMessageNameStem(const CPop3Mail& mail, int number) {
  return NamePart(mail.GetFrom()) + NamePart(mail.GetSubject()) + std::to_string(number);
}

void RemoveUnfinishedMessages(const std::filesystem::path& folder) { RemoveUnfinishedNewFiles(folder); }

std::filesystem::path StoreReceivedMessage(const std::filesystem::path& folder, const std::string& stem,
                                           const char* bytes, std::size_t length) {
  for (int draw = 0; draw < kMaxNameDraws; ++draw) {
    const std::filesystem::path path = folder / (stem + RandomNamePart() + ".txt");
    switch (WriteNewFile(path, bytes, length, kStoredMessagePermissions)) {
      case NewFileResult::Written: return path;
      case NewFileResult::Exists: continue;
      case NewFileResult::NotOpened: ReportFileFailure(FileFailure::Kind::kNotOpened); return {};
      case NewFileResult::NotWritten: ReportFileFailure(FileFailure::Kind::kNotReadOrWritten); return {};
    }
  }
  ReportFileFailure(FileFailure::Kind::kNotOpened);
  return {};
}

}  // namespace vellamora

#include "transport/StoredMessages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>

#include "foundation/FailureReports.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/TextConversions.h"
#include "message/HeaderWords.h"
#include "foundation/ProgramTexts.h"
#include "platform/Digest.h"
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

// Tells that the message could not be stored under the path, and the system's reason.
void ReportNotStored(const std::filesystem::path& path, int systemError) {
  ReportFailure(FileNotWrittenFailure(ProgramText::kMessageNotStored, path, systemError));
}

// The header fields a fingerprint is made of, in the order it takes them.
constexpr std::array<std::string_view, 4> kIdentityFields = {"message-id", "date", "from", "subject"};
// A header longer than this is read no further for its fingerprint.
constexpr std::size_t kMaxHeaderRead = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Which of the identity fields the line begins (its place in kIdentityFields,
// and the value after the colon); kIdentityFields.size() for none of them.
std::size_t IdentityFieldOf(std::string_view line, std::string_view& value) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return kIdentityFields.size();
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  for (std::size_t i = 0; i < kIdentityFields.size(); ++i) {
    const std::string_view field = kIdentityFields[i];
    if (name.size() == field.size() &&
        std::equal(name.begin(), name.end(), field.begin(), [](char a, char b) { return LowerAscii(a) == b; })) {
      value = line.substr(colon + 1);
      return i;
    }
  }
  return kIdentityFields.size();
}

// The value's words with one blank between them: line folds and runs of blanks are one blank.
void AppendWords(std::string& to, std::string_view value) {
  bool blank = false;
  for (const char c : value) {
    if (IsBlank(c) || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !to.empty()) to += ' ';
    blank = false;
    to += c;
  }
}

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

std::filesystem::path FilteredMailFolder(const CProjectSettings& settings) {
  if (!settings.FilteredMailFolder.empty()) return OsPathFromWide(settings.FilteredMailFolder.c_str());
  const std::filesystem::path folder = GetPaths().DataRoot() / "Mail" / "Filtered";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::optional<std::string> MessageFingerprint(std::string_view text) {
  std::array<std::optional<std::string>, kIdentityFields.size()> values;
  constexpr std::size_t kNone = kIdentityFields.size();
  std::size_t current = kNone;  // the identity field whose lines are being read
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The header ends at its first empty line.
    if (line.empty()) break;
    if (IsBlank(line.front())) {
      if (current != kNone) AppendWords(*values[current], line);
      continue;
    }
    std::string_view value;
    current = IdentityFieldOf(line, value);
    // The first of each field counts; a later one is passed over.
    if (current != kNone && values[current]) current = kNone;
    if (current != kNone) {
      values[current].emplace();
      AppendWords(*values[current], value);
    }
  }
  if (!values[0] && !values[1]) return std::nullopt;
  // Each field as its name, whether it was there, and its words: no two headers run together alike.
  std::string identity;
  for (std::size_t i = 0; i < values.size(); ++i) {
    identity.append(kIdentityFields[i]).append(values[i] ? ":" : "-").append(values[i].value_or("")).append("\n");
  }
  try {
    return digest::LowerHex(digest::Sha256(identity)).substr(0, kFingerprintLength);
  } catch (const std::exception&) {
    // Without a digest no message is told from another: each is taken for new mail.
    return std::nullopt;
  }
}

std::unordered_set<std::string> StoredMessageFingerprints(const std::vector<std::filesystem::path>& folders) {
  std::unordered_set<std::string> fingerprints;
  std::string head;
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      if (entry->path().filename().native().starts_with('.')) continue;
      const int file = ::open(entry->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (file < 0) continue;
      // The header alone: read until its first empty line, or the bound.
      head.clear();
      char buffer[1 << 14];
      for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
        if (head.size() >= kMaxHeaderRead || head.find("\n\r\n") != std::string::npos ||
            head.find("\n\n") != std::string::npos)
          break;
      }
      ::close(file);
      if (std::optional<std::string> fingerprint = MessageFingerprint(head))
        fingerprints.insert(std::move(*fingerprint));
    }
  }
  return fingerprints;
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
      case NewFileResult::NotOpened:
      case NewFileResult::NotWritten: ReportNotStored(path, errno); return {};
    }
  }
  ReportNotStored(folder / (stem + ".txt"), EEXIST);
  return {};
}

}  // namespace vellamora

#include "rules/MailFilterJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "datasource/CDbConnection.h"
#include "datasource/DbTransaction.h"
#include "foundation/AnsiText.h"
#include "foundation/CodePages.h"
#include "foundation/ErrorLogFile.h"
#include "foundation/Files.h"
#include "foundation/LangWindow.h"
#include "foundation/LanguageText.h"
#include "foundation/Notifier.h"
#include "foundation/OptionsData.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "foundation/UserTextFiles.h"
#include "message/CMailMessage.h"
#include "platform/CodePageConversion.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CTable.h"
#include "project/CTableCell.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "rules/RuleEvaluation.h"
#include "transport/CPop3Mail.h"
#include "transport/MailJob.h"
#include "transport/StoredMessages.h"
#include "transport/WindowPort.h"

namespace fs = std::filesystem;

namespace vellamora {
namespace {

std::wstring WideFromPath(const fs::path& path) { return Utf8ToWide(path.string()); }

// The whole file, read at the size it has into one block; a file that grows
// meanwhile is read to its end all the same.
std::optional<std::string> ReadBytes(const fs::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::string bytes;
  if (::fstat(descriptor, &status) == 0 && status.st_size > 0) bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 4096));
    const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(descriptor);
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  bytes.resize(done);
  return bytes;
}

void SetMailText(CPop3Mail& mail, const std::string& bytes) {
  char* text = new char[bytes.size() + 1];
  std::memcpy(text, bytes.c_str(), bytes.size() + 1);
  mail.SetText(text, static_cast<std::int32_t>(bytes.size()));
}

// A folder made when missing; false only when the folder above it is missing.
// The program's own mail root is made with the folders above it.
bool PrepareFolder(const fs::path& folder, bool withParents) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  if (withParents)
    fs::create_directories(folder, error);
  else
    fs::create_directory(folder, error);
  return !(error == std::errc::no_such_file_or_directory);
}

std::vector<fs::path> StoredMessages(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->path().extension() == ".txt" && it->is_regular_file(ignored)) paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The messages whose outputs are lasting but which are not moved yet, by
// name, one a line: written before the moves and removed after them, so that
// a run ended in between is finished by the next one instead of handling
// those messages again. A leading "." keeps it out of the stored messages.
constexpr char kPendingMovesName[] = ".filtered-not-moved";

bool WritePendingMoves(const fs::path& source, const std::vector<fs::path>& paths) {
  std::string text;
  for (const fs::path& path : paths) text += path.filename().string() + "\n";
  return ReplaceFileContent(source / kPendingMovesName, text.data(), text.size()) == ReplaceResult::Written;
}

std::vector<fs::path> ReadPendingMoves(const fs::path& source) {
  std::vector<fs::path> paths;
  const std::optional<std::string> text = ReadBytes(source / kPendingMovesName);
  if (!text) return paths;
  for (std::size_t at = 0; at < text->size();) {
    const std::size_t end = std::min(text->find('\n', at), text->size());
    const fs::path name = text->substr(at, end - at);
    // Only a plain name of this folder counts.
    if (!name.empty() && name == name.filename() && name != "." && name != "..") paths.push_back(source / name);
    at = end + 1;
  }
  return paths;
}

// Whether the name is the pattern with each "*" standing for a decimal number.
bool MatchesNumberedName(std::wstring_view name, std::wstring_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() != L'*')
    return !name.empty() && name.front() == pattern.front() && MatchesNumberedName(name.substr(1), pattern.substr(1));
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= L'0' && name[digits] <= L'9') {
    ++digits;
    if (MatchesNumberedName(name.substr(digits), pattern.substr(1))) return true;
  }
  return false;
}

std::wstring NumberedName(const std::wstring& pattern, int number) {
  std::wstring name;
  for (wchar_t c : pattern) name += c == L'*' ? std::to_wstring(number) : std::wstring(1, c);
  return name;
}

// The rows one message gives, each insert its table's columns and values.
struct DbInsert {
  std::wstring table;
  std::vector<std::wstring> columns;
  std::vector<std::optional<std::wstring>> values;
};

std::vector<DbInsert> DatabaseInserts(const CProjectSettings& settings, const CPop3Mail& mail,
                                      const std::wstring& text) {
  const RuleSet& rules = *settings.DatabaseRules;
  std::vector<DbInsert> inserts;
  bool anyMatched = false;
  for (std::int32_t i = 0; i < rules.GetCount(); ++i) {
    const CRule& rule = *rules.GetRule(i);
    RuleResult result = EvaluateRule(rule, mail, text);
    anyMatched = anyMatched || result.matched;
    auto insert =
        std::find_if(inserts.begin(), inserts.end(), [&](const DbInsert& d) { return d.table == rule.table; });
    if (insert == inserts.end()) insert = inserts.insert(inserts.end(), DbInsert{rule.table, {}, {}});
    insert->columns.push_back(rule.column);
    insert->values.emplace_back(std::move(result.value));
  }
  if (!anyMatched) inserts.clear();
  return inserts;
}

// The built table's new row for the message, or none when no rule matched.
bool AddTableRow(const CProjectSettings& settings, const CPop3Mail& mail, const std::wstring& text, CTable& table) {
  const RuleSet& rules = *settings.BuildTableRules;
  const CTable& columns = *settings.BuildTableColumns;
  const int row = table.GetRowCount();
  bool added = false;
  for (std::int32_t i = 0; i < rules.GetCount(); ++i) {
    const CRule& rule = *rules.GetRule(i);
    RuleResult result = EvaluateRule(rule, mail, text);
    if (!result.matched) continue;
    if (!added) table.AddRow(-1);
    added = true;
    for (int c = 0; c < columns.GetRowCount(); ++c) {
      const CTableCell* ruleCell = columns.GetCell(c, 1);
      if (ruleCell && ruleCell->text && rule.name == ruleCell->text) {
        table.SetCellText(row, c, DuplicateTextW(result.value.c_str(), static_cast<std::int32_t>(result.value.size())));
        break;
      }
    }
  }
  return added;
}

}  // namespace

MailFilterFolders FilterFolders(const CProjectSettings& settings, const OptionsData& options) {
  MailFilterFolders folders;
  folders.mailRoot = GetPaths().DataRoot() / "Mail";
  folders.filtered = FilteredMailFolder(settings);
  folders.source = !settings.ReceiveMailFolder.empty() ? OsPathFromWide(settings.ReceiveMailFolder.c_str())
                   : options.VirtualFilterCheckInVSend ? folders.mailRoot / "Send"
                                                       : folders.mailRoot / "Check";
  return folders;
}

int FilteringStartRefusal(const CProjectSettings& settings) {
  if (!settings.BuildTable && !settings.CreateFiles && !settings.DbCreate) return kFilteredNoOutputText;
  if (settings.BuildTable && settings.TableBuild->SaveToTableName.empty()) return kFilteredNoTableFileText;
  if (settings.CreateFiles &&
      (settings.CreateFilesRules->outputPathPattern.empty() || settings.CreateFilesRules->templateText.empty()))
    return kFilteredNoTemplateText;
  // The source is named by its database or file: the connection's own name is set by no dialog and kept in no file.
  if (settings.DbCreate &&
      (settings.DatabaseRules->connection.database.empty() || settings.DatabaseRules->GetCount() == 0))
    return kFilteredNoDatabaseText;
  return 0;
}

std::wstring FillFileTemplate(const CProjectSettings& settings, const CPop3Mail& mail, const std::wstring& text,
                              int& replaced) {
  static const std::wstring kOpen = L"{%#", kClose = L"%}";
  const RuleSet& rules = *settings.CreateFilesRules;
  const std::wstring& pattern = rules.templateText;
  // One pass over the template alone: a value comes from the message and is
  // never searched for fields, so a value that names a field cannot make the
  // text grow without end. Each rule is asked once; every occurrence of its
  // field takes the same value.
  std::map<std::wstring, std::optional<std::wstring>> values;
  std::wstring result;
  replaced = 0;
  std::size_t copied = 0;
  for (std::size_t pos = 0;;) {
    const std::size_t open = pattern.find(kOpen, pos);
    if (open == std::wstring::npos) break;
    const std::size_t close = pattern.find(kClose, open + kOpen.size());
    if (close == std::wstring::npos) break;
    pos = close + kClose.size();
    const std::wstring name = pattern.substr(open + kOpen.size(), close - open - kOpen.size());
    auto [found, first] = values.try_emplace(name);
    if (first) {
      std::int32_t index = 0;
      if (const CRule* rule = rules.FindRule(name, &index)) {
        RuleResult value = EvaluateRule(*rule, mail, text);
        if (value.matched) {
          found->second = std::move(value.value);
          ++replaced;
        }
      }
    }
    if (!found->second) continue;
    result.append(pattern, copied, open - copied);
    result += *found->second;
    copied = pos;
  }
  result.append(pattern, copied, std::wstring::npos);
  return result;
}

void DeleteOldOutputFiles(const std::wstring& pattern) {
  const std::size_t slash = pattern.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : pattern.substr(0, slash + 1);
  const std::wstring namePattern = slash == std::wstring::npos ? pattern : pattern.substr(slash + 1);
  if (namePattern.find_first_not_of(L'*') == std::wstring::npos) return;
  std::error_code error;
  for (fs::directory_iterator it(OsPathFromWide(folder.c_str()), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && MatchesNumberedName(WideFromPath(it->path().filename()), namePattern))
      fs::remove(it->path(), ignored);
  }
}

}  // namespace vellamora

fs::path MoveToFilteredFolder(const fs::path& path, const fs::path& filtered) {
  std::error_code ignored;
  fs::create_directories(filtered, ignored);
  const fs::path stem = path.stem(), extension = path.extension();
  for (int n = 1; n < 1000; ++n) {
    fs::path target =
        filtered / (n == 1 ? path.filename() : fs::path(stem.string() + "-" + std::to_string(n) + extension.string()));
    if (vellamora::MoveFileNoReplace(path, target)) return target;
    if (errno != EEXIST) break;
  }
  return {};
}

namespace {

// The code page the built table's file is written in: the project's charset
// (that of its outgoing mail), the ANSI code page when it names none this
// system knows; a charset of two or four bytes a character, which a table
// file of lines cannot be, gives UTF-8.
std::int32_t BuiltTableCodePage(const CProjectSettings& settings) {
  const std::int32_t codePage = CharsetToCodePage(vellamora::WideToUtf8(settings.SendEncodeName).c_str());
  constexpr std::int32_t kWidePages[] = {1200, 1201, 12000, 12001};
  if (std::find(std::begin(kWidePages), std::end(kWidePages), codePage) != std::end(kWidePages))
    return vellamora::kUtf8CodePage;
  return codePage;
}

// Why the built table was not written, in the interface language; a
// workbook's writer adds its own words.
std::wstring TableFailureText(const CTable::WriteFailure& failure, const LangWindow& texts) {
  switch (failure.kind) {
    case CTable::WriteFailure::Kind::kNoFolder: return texts.GetLangText(vellamora::kFilteredTableNoFolderText);
    case CTable::WriteFailure::Kind::kNotOpened: return texts.GetLangText(vellamora::kFilteredTableNotOpenedText);
    case CTable::WriteFailure::Kind::kNotWritten: break;
  }
  const std::wstring text = texts.GetLangText(vellamora::kFilteredTableWriteFailedText);
  return failure.detail.empty() ? text : text + L" (" + failure.detail + L")";
}

// Adds to lacking the characters of the text that the code page cannot hold,
// each once, in the order met, while it holds fewer than `most`.
void NoteCharactersLacking(std::wstring_view text, std::int32_t codePage, std::size_t most, std::wstring& lacking) {
  std::vector<std::size_t> missing;
  if (text.empty() || !vellamora::CharactersNotInCodePage(text, codePage == 0 ? GetAnsiCodePage() : codePage, missing))
    return;
  for (std::size_t at : missing)
    if (lacking.size() < most && lacking.find(text[at]) == std::wstring::npos) lacking += text[at];
}

// The characters of the table's texts that the code page cannot hold, each
// once, in the order met; at most `most` of them.
std::wstring CharactersTheTableFileLacks(const CTable& table, std::int32_t codePage, std::size_t most) {
  std::wstring lacking;
  const auto check = [&](std::wstring_view text) { NoteCharactersLacking(text, codePage, most, lacking); };
  for (int c = 0; c < table.GetColumnCount(); ++c) check(table.GetColumnName(c));
  for (int r = 0; r < table.GetRowCount(); ++r)
    for (int c = 0; c < table.GetColumnCount(); ++c)
      if (const CTableCell* cell = table.GetCell(r, c); cell && cell->text) check(cell->text);
  return lacking;
}

}  // namespace

int MailFilterWorker(MailJob& job, vellamora::MailFilterOutcome* outcome) {
  using namespace vellamora;
  MailFilterOutcome counts;
  if (!job.project || !job.window) return 0;
  const CProjectSettings& settings = *job.project->SettingsRecord;
  WindowPort& window = *job.window;
  const OptionsData defaultOptions;
  const OptionsData& options = job.options ? *job.options : defaultOptions;
  LangWindow texts;
  texts.LoadWindowTexts(L"filtered", job.currentLanguage, job.defaultLanguage);

  if (!PlacesConfirmed(job.placeConsent, settings, WriteJob::kFilter, job.project->ProjectPath)) {
    window.FilteringEnded();
    return 0;
  }
  const MailFilterFolders folders = FilterFolders(settings, options);
  for (const fs::path& folder : {folders.filtered, folders.mailRoot, folders.source}) {
    if (PrepareFolder(folder, folder == folders.mailRoot)) continue;
    GetNotifier().ShowMessage(texts.GetLangText(kFilteredFolderFailedText),
                              texts.GetLangText(kFilteredFolderCaptionText), kBoxOk | kIconError);
    window.FilteringEnded();
    return 0;
  }
  window.SetProgressState(JobProgressState::kNormal);
  // A Stop pressed before this run does not end it.
  job.project->StopRequested.store(0);

  std::vector<fs::path> handledInSource;
  // Messages an earlier run had made lasting outputs of, but was ended before it moved them.
  for (const fs::path& path : ReadPendingMoves(folders.source)) {
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) continue;
    const std::optional<std::string> bytes = ReadBytes(path);
    const fs::path moved = MoveToFilteredFolder(path, folders.filtered);
    if (moved.empty()) {
      handledInSource.push_back(path);
      continue;
    }
    ++counts.handled;
    CPop3Mail mail;
    SetMailText(mail, bytes.value_or(std::string()));
    window.AppendFilteredMailRow(StoredMailRowCells(mail, bytes ? bytes->size() : 0), WideFromPath(moved));
  }
  // The list of moves still owed names only the messages that are still
  // here, not moved: their outputs are lasting and are not made again.
  const auto keepPendingMoves = [&] {
    std::vector<fs::path> owed;
    for (const fs::path& path : handledInSource) {
      std::error_code ignored;
      if (fs::is_regular_file(path, ignored)) owed.push_back(path);
    }
    std::error_code ignored;
    if (owed.empty() || !WritePendingMoves(folders.source, owed))
      fs::remove(folders.source / kPendingMovesName, ignored);
  };
  keepPendingMoves();
  std::vector<fs::path> messages = StoredMessages(folders.source);
  // What could not be moved is handled already, and is not handled again.
  std::erase_if(messages, [&](const fs::path& path) {
    return std::find(handledInSource.begin(), handledInSource.end(), path) != handledInSource.end();
  });
  const int n = static_cast<int>(messages.size());

  CTable& table = job.table;
  if (settings.BuildTable)
    for (int r = 0; r < settings.BuildTableColumns->GetRowCount(); ++r) {
      const CTableCell* caption = settings.BuildTableColumns->GetCell(r, 0);
      table.AddColumn(caption && caption->text ? caption->text : L"");
    }
  const RuleSet& fileRules = *settings.CreateFilesRules;
  if (settings.CreateFiles && fileRules.deleteOldFiles) DeleteOldOutputFiles(fileRules.outputPathPattern);

  // One connection for the whole run; without it no message can be handled whole.
  DbLink link;
  DbConnectionSettings connectionSettings = settings.DatabaseRules->connection;
  std::unique_ptr<CDbConnection> connection;
  if (settings.DbCreate) connection = OpenDbConnection(link, &connectionSettings);
  const bool databaseReady = !settings.DbCreate || connection != nullptr;
  const std::string tablePath = WideToAnsiText(settings.TableBuild->SaveToTableName);
  const std::int32_t tableCodePage = BuiltTableCodePage(settings);
  // Why the table could not be written, told once when the run ends: each
  // group, and each of its messages alone, tries it again.
  std::optional<CTable::WriteFailure> tableFailure;
  // The created files follow the project's charset as the built table does,
  // and what they cannot hold is named at the end; one this system cannot
  // write gives UTF-8, which holds every character.
  std::int32_t filesCodePage = BuiltTableCodePage(settings);
  if (IconvNameForCodePage(ResolveCodePage(filesCodePage)).empty()) filesCodePage = kUtf8CodePage;
  constexpr std::size_t kMostFilesLackingNamed = 40;
  std::wstring filesLacking;

  // What a group of messages made, kept until the group is lasting as a whole.
  struct Made {
    fs::path path;
    std::vector<std::wstring> cells;
  };
  // Handles messages [first, last) as one unit: their rows in one transaction,
  // their files and table flushed once, and only then are the messages moved.
  // False when something was refused: then nothing of the group is kept.
  const auto handleGroup = [&](int first, int last) {
    const bool alone = last - first == 1;
    std::optional<DbTransaction> transaction;
    if (settings.DbCreate) transaction.emplace(*connection);
    const int tableRowsBefore = table.GetRowCount();
    std::vector<fs::path> written;
    std::vector<fs::path> created;
    // Files of an earlier run that this group wrote over, with what they held.
    std::vector<std::pair<fs::path, std::string>> overwritten;
    std::vector<Made> made;
    // What the group's files lack, named only once they are lasting.
    std::wstring groupLacking;
    int unread = 0;
    const auto giveUp = [&] {
      transaction.reset();
      while (table.GetRowCount() > tableRowsBefore) table.DeleteRow(table.GetRowCount() - 1);
      for (const fs::path& file : created) {
        std::error_code ignored;
        fs::remove(file, ignored);
      }
      for (const auto& [file, before] : overwritten)
        if (ReplaceFileContent(file, before.data(), before.size()) != ReplaceResult::Written)
          WriteLogLine("Filtering could not give back the earlier content of " + file.string());
      if (alone) ++counts.left;
      return alone;
    };
    for (int i = first; i < last; ++i) {
      const fs::path& path = messages[i];
      window.SetFilterProgress(i * 100 / n);
      const std::optional<std::string> bytes = ReadBytes(path);
      if (!bytes) {
        ++unread;
        continue;
      }
      CPop3Mail mail;
      SetMailText(mail, *bytes);
      const std::wstring text = ReadMailText(*bytes, settings.SendEncodeName).value_or(L"");
      // A refusal met in a group is met again when its message goes alone: it is told then, once.
      if (settings.DbCreate)
        for (const DbInsert& insert : DatabaseInserts(settings, mail, text))
          if (!connection->InsertRow(insert.table, insert.columns, insert.values, alone)) return giveUp();
      if (settings.CreateFiles) {
        int replaced = 0;
        const std::wstring filled = FillFileTemplate(settings, mail, text, replaced);
        if (replaced > 0) {
          const fs::path file = OsPathFromWide(NumberedName(fileRules.outputPathPattern, i).c_str());
          std::error_code ignored;
          const bool existed = fs::exists(file, ignored);
          if (existed) {
            // What a former run wrote there comes back if this message is refused.
            std::optional<std::string> before = ReadBytes(file);
            if (!before) return giveUp();
            overwritten.emplace_back(file, std::move(*before));
          }
          // In the project's charset, as the built table; what it lacks is named at the end.
          std::string bytesOut;
          WideToCodePage(filled, ResolveCodePage(filesCodePage), bytesOut);
          NoteCharactersLacking(filled, filesCodePage, kMostFilesLackingNamed, groupLacking);
          if (ReplaceFileContentLater(file, bytesOut.data(), bytesOut.size()) != ReplaceResult::Written)
            return giveUp();
          written.push_back(file);
          if (!existed) created.push_back(file);
        }
      }
      if (settings.BuildTable && table.GetColumnCount() > 0) AddTableRow(settings, mail, text, table);
      made.push_back({path, StoredMailRowCells(mail, bytes->size())});
    }
    if (table.GetRowCount() > tableRowsBefore) {
      if (std::optional<CTable::WriteFailure> failure = table.WriteTable(tablePath.c_str(), tableCodePage)) {
        if (!tableFailure) tableFailure = std::move(failure);
        return giveUp();
      }
    }
    if (!written.empty() && !SyncFileSystemsOf(written)) return giveUp();
    if (transaction && transaction->Started() && !transaction->Commit()) return giveUp();
    transaction.reset();
    NoteCharactersLacking(groupLacking, filesCodePage, kMostFilesLackingNamed, filesLacking);
    counts.left += unread;
    std::vector<fs::path> toMove;
    for (const Made& message : made) toMove.push_back(message.path);
    const bool listed = !toMove.empty() && WritePendingMoves(folders.source, toMove);
    for (Made& message : made) {
      const fs::path moved = MoveToFilteredFolder(message.path, folders.filtered);
      if (moved.empty()) {
        handledInSource.push_back(message.path);
        continue;
      }
      ++counts.handled;
      window.AppendFilteredMailRow(std::move(message.cells), WideFromPath(moved));
    }
    if (listed) keepPendingMoves();
    return true;
  };
  // Stop ends the run between groups: what a group began is finished whole.
  const auto stopped = [&] { return job.project->StopRequested.load() != 0; };
  if (!databaseReady) {
    counts.left = n;
  } else {
    // A group pays one commit and one flush to the disk for all its messages.
    constexpr int kGroup = 64;
    for (int first = 0; first < n; first += kGroup) {
      if (stopped()) {
        counts.left += n - first;
        break;
      }
      const int last = std::min(n, first + kGroup);
      if (handleGroup(first, last)) continue;
      // Something was refused: each message alone, so that the others are still handled.
      for (int i = first; i < last; ++i) handleGroup(i, i + 1);
    }
  }
  if (connection) CloseDbConnection(link, *connection);

  if (settings.DeleteFilteredMail) {
    // Only what this run handled and could not move; mail that arrived meanwhile stays.
    for (const fs::path& path : handledInSource) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
    keepPendingMoves();
  }
  // A handled message that is still in the source folder was not moved: it
  // is left, and its move is owed to the next run.
  for (const fs::path& path : handledInSource) {
    std::error_code ignored;
    if (fs::exists(path, ignored)) ++counts.left;
  }
  // The receiving tab lists what is on the disk now.
  window.RefillReceivedMailRows();
  window.SetFilterProgress(100);
  window.SetProgressState(JobProgressState::kPaused);
  window.FilteringEnded();
  // What the table's file could not hold is named, not lost without a word.
  if (table.GetRowCount() > 0 && !CTable::SavesAsWorkbook(tablePath.c_str())) {
    constexpr std::size_t kMostNamed = 40;
    const std::wstring lacking = CharactersTheTableFileLacks(table, tableCodePage, kMostNamed);
    if (!lacking.empty()) {
      const char* charset = CodePageToCharset(tableCodePage == 0 ? GetAnsiCodePage() : tableCodePage);
      GetNotifier().ShowMessage(
          FillLanguageText(texts.GetLangText(kFilteredTableCharactersLostText),
                           {settings.TableBuild->SaveToTableName, Utf8ToWide(charset ? charset : "?"), lacking}),
          texts.GetLangText(kFilteredDoneText), kBoxOk | kIconWarning);
    }
  }
  if (tableFailure)
    GetNotifier().ShowMessage(
        FillLanguageText(texts.GetLangText(kFilteredTableNotWrittenText),
                         {settings.TableBuild->SaveToTableName, TableFailureText(*tableFailure, texts)}),
        texts.GetLangText(kFilteredDoneText), kBoxOk | kIconWarning);
  if (!filesLacking.empty()) {
    const char* charset = CodePageToCharset(filesCodePage == 0 ? GetAnsiCodePage() : filesCodePage);
    GetNotifier().ShowMessage(
        FillLanguageText(texts.GetLangText(kFilteredFilesCharactersLostText),
                         {fileRules.outputPathPattern, Utf8ToWide(charset ? charset : "?"), filesLacking}),
        texts.GetLangText(kFilteredDoneText), kBoxOk | kIconWarning);
  }
  if (counts.left == 0) {
    GetNotifier().ShowMessage(texts.GetLangText(kFilteredDoneText), texts.GetLangText(kFilteredDoneText),
                              kBoxOk | kIconInformation);
  } else {
    GetNotifier().ShowMessage(texts.GetLangText(kFilteredLeftText) + L" " + std::to_wstring(counts.left),
                              texts.GetLangText(kFilteredDoneText), kBoxOk | kIconWarning);
  }
  if (outcome) *outcome = counts;
  return 1;
}

int FilterThreadProc(MailJob* job) {
  if (!job) return 1;
  try {
    MailFilterWorker(*job);
  } catch (const std::exception& error) {
    WriteLogLine(std::string("Filtering ended by an error: ") + error.what());
    if (job->window) job->window->FilteringEnded();
  }
  return 1;
}

#include "datasource/RecipientTableSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "datasource/CDbConnection.h"
#include "datasource/TableExport.h"
#include "foundation/AnsiText.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "datasource/DataSourceFailureReports.h"
#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"
#include "project/CProjectSettings.h"
#include "project/CTable.h"
#include "project/ProjectSideText.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "project/TableTextFormat.h"

namespace vellamora {

namespace {

std::int32_t LineNumber(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The bytes without a UTF-8 sequence cut off at their end, as the start of a
// longer file may end: the rest reads as the UTF-8 it is.
std::string_view WithoutCutCharacter(std::string_view bytes) {
  std::size_t lead = bytes.size();
  while (lead > 0 && bytes.size() - lead < 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return bytes;
  const auto first = static_cast<unsigned char>(bytes[lead - 1]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  return bytes.size() - (lead - 1) < length ? bytes.substr(0, lead - 1) : bytes;
}

bool ReadBytes(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

std::wstring SeparatorForTableText(std::string_view firstBytes, const std::wstring& chosen) {
  const std::wstring set = chosen.empty() ? std::wstring(L";") : chosen;
  const std::optional<std::string> unicode = UnicodeTextAsUtf8(firstBytes);
  if (unicode) firstBytes = *unicode;
  const std::wstring_view common(kCommonSeparators);
  const auto separates = [&](wchar_t c) {
    return set.find(c) != std::wstring::npos || common.find(c) != std::wstring_view::npos;
  };
  // The characters of the first record outside quotes, quotes read as the
  // reader reads them: one opens a quoted value only where a value begins
  // (at the line's start or after a separator of either kind, past blanks),
  // and closes it unless doubled; elsewhere, as in the name Size 5", it is
  // text. A line break between quotes does not end the record, and a name
  // such as "Smith, John" holds no separator.
  std::wstring outside;
  bool quoted = false;
  bool valueStarts = true;
  const std::wstring text = UserTextToWide(WithoutCutCharacter(firstBytes));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (quoted) {
      if (c != L'"') continue;
      if (i + 1 < text.size() && text[i + 1] == L'"')
        ++i;
      else
        quoted = false;
      continue;
    }
    if (c == L'\r' || c == L'\n') break;
    if (c == L'"' && valueStarts) {
      quoted = true;
      valueStarts = false;
      continue;
    }
    outside += c;
    if (separates(c))
      valueStarts = true;
    else if (c != L' ')
      valueStarts = false;
  }
  if (outside.find_first_of(set) != std::wstring::npos) return set;
  std::vector<std::size_t> counts(common.size(), 0);
  for (wchar_t c : outside) {
    const std::size_t which = common.find(c);
    if (which != std::wstring_view::npos) ++counts[which];
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  if (*most == 0) return set;
  return std::wstring(1, common[static_cast<std::size_t>(most - counts.begin())]);
}

std::wstring SeparatorForTableFile(const std::wstring& path, const std::wstring& chosen) {
  constexpr std::size_t kLookedAt = 64 * 1024;
  std::ifstream in(OsPathFromWide(path.c_str()), std::ios::binary);
  std::string start(kLookedAt, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return SeparatorForTableText(start, chosen);
}

bool LeaveRecipientSourcePage(const RecipientSourceFields& fields, const CProject& project,
                              RecipientSourceChoice& choice) {
  const std::wstring projectSeparator = project.SettingsRecord ? project.SettingsRecord->Separator : std::wstring();
  const std::wstring separator = fields.separator.empty() ? projectSeparator : fields.separator;
  switch (fields.currentKind) {
    case kSourceDelimitedFile:
      if (fields.delimitedPath.empty()) return false;
      choice.path = fields.delimitedPath;
      choice.separator = SeparatorForTableFile(fields.delimitedPath, separator);
      break;
    case kSourceDatabaseTable:
      choice.database = fields.database;
      choice.tableName = fields.selectedTable;
      choice.separator = separator;
      break;
    case kSourceHtmlTable: choice.htmlTable = fields.selectedHtmlTable; break;
    case kSourceListFile: choice.path = fields.listPath; break;
    default: break;
  }
  choice.sourceKind = fields.currentKind;
  const RuleSet* rules = project.SettingsRecord ? project.SettingsRecord->DatabaseRules.get() : nullptr;
  choice.databaseKind = rules ? rules->connection.kind : kDbNone;
  choice.firstLine = -1;
  choice.lastLine = -1;
  if (fields.range) {
    if (!fields.firstLine.empty()) choice.firstLine = LineNumber(fields.firstLine);
    if (!fields.lastLine.empty()) choice.lastLine = LineNumber(fields.lastLine);
  }
  return true;
}

RecipientSourceProblem CheckRecipientSource(const RecipientSourceChoice& choice) {
  switch (choice.sourceKind) {
    case kSourceDelimitedFile:
    case kSourceListFile: {
      if (choice.path.empty()) return RecipientSourceProblem::kNoPath;
      std::error_code error;
      if (!std::filesystem::is_regular_file(WideToUtf8(choice.path), error))
        return RecipientSourceProblem::kMissingFile;
      return RecipientSourceProblem::kNone;
    }
    case kSourceDatabaseTable:
      return choice.tableName.empty() ? RecipientSourceProblem::kNoDatabaseTable : RecipientSourceProblem::kNone;
    case kSourceHtmlTable:
      return choice.htmlTable ? RecipientSourceProblem::kNone : RecipientSourceProblem::kNoHtmlTable;
    default: return RecipientSourceProblem::kNone;
  }
}

DbConnectionSettings& ProjectDatabaseSettings(CProject& project) {
  if (!project.SettingsRecord) project.NewSettings();
  if (!project.SettingsRecord->DatabaseRules) project.SettingsRecord->DatabaseRules = std::make_unique<RuleSet>();
  return project.SettingsRecord->DatabaseRules->connection;
}

RecipientSourceSnapshot SnapshotRecipientSource(const CProject& project) {
  RecipientSourceSnapshot snapshot;
  snapshot.hadSettings = project.SettingsRecord != nullptr;
  const RuleSet* rules = snapshot.hadSettings ? project.SettingsRecord->DatabaseRules.get() : nullptr;
  snapshot.hadDatabaseRules = rules != nullptr;
  if (rules) snapshot.connection = rules->connection;
  snapshot.tableSourceConnection = project.TableSourceConnection;
  snapshot.tableSourceKind = project.TableSourceKind;
  snapshot.tableSourceTable = project.TableSourceTable;
  snapshot.tableSourcePath = project.TableSourcePath;
  if (snapshot.hadSettings) snapshot.separator = project.SettingsRecord->Separator;
  return snapshot;
}

void RestoreRecipientSource(CProject& project, const RecipientSourceSnapshot& snapshot) {
  project.TableSourceConnection = snapshot.tableSourceConnection;
  project.TableSourceKind = snapshot.tableSourceKind;
  project.TableSourceTable = snapshot.tableSourceTable;
  project.TableSourcePath = snapshot.tableSourcePath;
  if (!snapshot.hadSettings) {
    project.SettingsRecord.reset();
    return;
  }
  if (!project.SettingsRecord) return;
  project.SettingsRecord->Separator = snapshot.separator;
  if (!snapshot.hadDatabaseRules)
    project.SettingsRecord->DatabaseRules.reset();
  else if (project.SettingsRecord->DatabaseRules)
    project.SettingsRecord->DatabaseRules->connection = snapshot.connection;
}

bool RecipientSourceChanged(const CProject& project, const RecipientSourceSnapshot& snapshot) {
  return !(SnapshotRecipientSource(project) == snapshot);
}

void TakeRecipientSourceChoice(CProject& project, const RecipientSourceChoice& choice) {
  project.TableSourceKind = choice.sourceKind;
  DbConnectionSettings& settings = ProjectDatabaseSettings(project);
  settings.kind = choice.databaseKind;
  if (choice.sourceKind == kSourceDatabaseTable) settings.database = choice.database;
  project.TableSourceTable = choice.tableName;
  project.TableSourcePath = choice.path;
  if (choice.sourceKind == kSourceDelimitedFile && !choice.separator.empty())
    project.SettingsRecord->Separator = choice.separator;
}

namespace {

// What the user is told of a data source that did not open through the link:
// nothing when the data-source layer has told it, as a workbook that cannot be
// read and a table list the driver refused are; else its name and the
// driver's words, which the connection calls leave untold.
std::wstring UntoldOpenFailure(const DbConnectionSettings& settings, const DbLink& link) {
  if (settings.kind == kDbExcel || link.openFailure.empty()) return L"";
  return GetProgramText(ProgramText::kDataSourceNotOpened, {settings.database, link.openFailure});
}

}  // namespace

std::optional<std::wstring> RecipientDatabaseOpenFailure(CProject& project, const RecipientSourceChoice& choice) {
  // A workbook is read whole to open it, as it was to list its sheets: the
  // import itself tells one that can no longer be read.
  if (choice.databaseKind == kDbExcel) return std::nullopt;
  const RuleSet* rules = project.SettingsRecord ? project.SettingsRecord->DatabaseRules.get() : nullptr;
  DbConnectionSettings settings = rules ? rules->connection : DbConnectionSettings();
  settings.kind = choice.databaseKind;
  settings.database = choice.database;
  std::unique_ptr<CDbConnection> connection = OpenDbConnection(project.DatabaseLink, &settings);
  if (!connection) return UntoldOpenFailure(settings, project.DatabaseLink);
  CloseDbConnection(project.DatabaseLink, *connection);
  return std::nullopt;
}

namespace {

// The rows first .. last (counted from 1; 0 or less: no bound) of the table
// into the empty one, with its columns; the cells are shared, not copied.
void TakeRows(CTable& target, CTable& source, int first, int last) {
  if (first <= 0 && last <= 0) {
    target.MergeTable(&source, -1, true, -1);
    return;
  }
  for (int c = 0; c < source.GetColumnCount(); ++c) target.AddColumn(source.GetColumnName(c));
  for (int r = std::max(first, 1); r <= source.GetRowCount() && (last <= 0 || r <= last); ++r) {
    target.AddRow(-1);
    for (int c = 0; c < source.GetColumnCount(); ++c) {
      if (CTableCell* cell = source.GetCell(r - 1, c)) target.SetCell(target.GetRowCount() - 1, c, cell);
    }
  }
}

}  // namespace

namespace {

// Whether the project's source file is its own table file: the one in its
// docs folder, or the one beside a legacy project file.
bool SourceIsOwnTableFile(const CProject& project) {
  const std::filesystem::path source = OsPathFromWide(project.TableSourcePath.c_str());
  std::error_code error;
  for (const std::wstring* folder : {&project.DocsFolder, &project.WorkFolder})
    if (!folder->empty() && std::filesystem::equivalent(source, OsPathFromWide(folder->c_str()) / "table.lst", error))
      return true;
  return false;
}

// Whether the project's source file is the one its filtering writes the built
// table to, under the path the filtering opens.
bool SourceIsBuiltTableFile(const CProject& project) {
  const CProjectSettings* settings = project.SettingsRecord.get();
  if (!settings || !settings->TableBuild || settings->TableBuild->SaveToTableName.empty()) return false;
  const std::string built = WideToAnsiText(settings->TableBuild->SaveToTableName);
  std::error_code error;
  return std::filesystem::equivalent(OsPathFromWide(project.TableSourcePath.c_str()), OsPathFromAnsi(built.c_str()),
                                     error);
}

RecipientTableOutcome BringTable(CProject& project, const TableSourceChoice& choice) {
  RecipientTableOutcome outcome;
  const bool ownTableFile = project.TableSourceKind == kSourceDelimitedFile && SourceIsOwnTableFile(project);
  auto fail = [&outcome](const std::wstring& text) {
    outcome.failure = text;
    if (!text.empty()) ReportDataSourceFailure(DataSourceFailureKind::kFile, text);
    return outcome;
  };
  // A new project, and one opened from a legacy file, have no work folder of
  // their own yet: the table gets the one the next save packs, as Save makes it.
  if (project.DocsFolder.empty()) {
    if (!project.WorkFolderText && !project.CreateWorkFolder(1)) return fail(project.ErrorText);
    if (project.DocsFolder.empty()) project.DocsFolder = std::wstring(project.WorkFolderText.get()) + L"/docs";
  }
  const std::filesystem::path docs = OsPathFromWide(project.DocsFolder.c_str());
  std::error_code ignored;
  std::filesystem::create_directories(docs, ignored);
  const std::filesystem::path target = docs / "table.lst";
  const std::int32_t kind = project.TableSourceKind;
  std::wstring separator = project.SettingsRecord ? project.SettingsRecord->Separator : std::wstring();
  // The table read from a database or a page, kept as it was read.
  std::unique_ptr<CTable> read;
  switch (kind) {
    case kSourceDelimitedFile:
    case kSourceListFile: {
      std::error_code error;
      // Read whole only within the bound: a file larger than a table file holds
      // would not be kept. What it would be kept as is counted once it is read.
      const std::uintmax_t size = std::filesystem::file_size(OsPathFromWide(project.TableSourcePath.c_str()), error);
      if (!error && size > kMostTableFileBytes) return fail(TableTextTooLargeText(project.TableSourcePath));
      break;
    }
    case kSourceDatabaseTable: {
      DbConnectionSettings& settings = ProjectDatabaseSettings(project);
      std::unique_ptr<CDbConnection> connection = OpenDbConnection(project.DatabaseLink, &settings);
      if (!connection) return fail(UntoldOpenFailure(settings, project.DatabaseLink));
      bool tooLarge = false;
      if (CDbTable* table = connection->OpenTable(choice.tableName)) {
        // A sheet too large to hold as a table has been named by the check.
        if (CheckTableFits(*table)) {
          read = std::make_unique<CTable>();
          // A table whose rows pass what a table file holds is refused as they come, before the rest is read.
          tooLarge = FillTableFromDbTable(*table, *read, 0, 0).tooLarge;
          // A table whose reading broke off has been named in the database box: it is not taken in part.
          if (table->ReadFailed() || tooLarge) read.reset();
        }
        connection->CloseTable(table);
      }
      CloseDbConnection(project.DatabaseLink, *connection);
      if (tooLarge) return fail(TableTextTooLargeText(choice.tableName));
      // A table the driver could not open or read has been told by the database box.
      if (!read) return fail(L"");
      break;
    }
    case kSourceHtmlTable:
      if (!choice.builtTable) return fail(L"No table of the page was chosen");
      break;
    default: return fail(L"Unknown source of the table: " + std::to_wstring(kind));
  }
  CTable* taken = kind == kSourceHtmlTable ? choice.builtTable : read.get();
  // The new table and its text are made whole before the project takes them:
  // a table that cannot be had leaves the project's as it was.
  CTable rows;
  std::wstring tableText;
  if (taken) {
    // The table file holds the whole table as a project keeps it: every value as read.
    const std::string text = taken->FormatProjectTableText();
    if (text.size() > kMostTableFileBytes)
      return fail(TableTextTooLargeText(kind == kSourceHtmlTable ? taken->caption.value_or(L"") : choice.tableName));
    separator = L";";
    tableText = SideTextFromBytes(text);
    // A table read whole is nobody else's: it becomes the project's without a row copied.
    if (read && choice.first <= 0 && choice.last <= 0)
      rows.SwapContents(*read);
    else
      TakeRows(rows, *taken, choice.first, choice.last);
    // Written last: the docs folder's table file changes only with a table the project takes.
    if (!WriteBytes(target, text)) return fail(L"The file " + Utf8ToWide(target.string()) + L" cannot be written");
  } else {
    std::string file;
    if (!ReadBytes(OsPathFromWide(project.TableSourcePath.c_str()), file))
      return fail(L"The file " + project.TableSourcePath + L" cannot be read");
    // Refused before anything is kept: the project's table file stays as it was.
    if (RefusedAsUserText(file)) return fail(NotUserTextMessage(project.TableSourcePath));
    // The user's own file may be UTF-8, or UTF-16 as a spreadsheet's "Unicode text", or UTF-32.
    const std::optional<std::string> utf8 = UnicodeTextAsUtf8(file);
    const std::string_view bytes = utf8 ? *utf8 : file;
    const bool listFile = kind == kSourceListFile;
    if (ownTableFile) {
      // The project's own table file (a legacy project names its own as the
      // source) keeps the table file's rules, as Open reads it.
      separator = Utf8ToWide(table_text::kWrittenSeparator);
      const bool marked = file.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0;
      rows.ParseTableText(WithoutUtf8Mark(file), table_text::kWrittenSeparator, choice.first, choice.last,
                          marked ? kUtf8CodePage : 0);
    } else {
      std::wstring readWith = separator;
      if (!listFile) {
        // A file whose first line holds none of the project's separators but a
        // common one is read with that one, which the project keeps from now on.
        const std::wstring found = SeparatorForTableText(bytes, separator);
        if (found != (separator.empty() ? std::wstring(L";") : separator)) readWith = found;
      }
      // A table file the program wrote (the filtering's built table) is read with the ";" it writes.
      if (LoadRecipientTable(rows, WithoutUtf8Mark(bytes), readWith, listFile, choice.first, choice.last,
                             UserTextCodePage(bytes), SourceIsBuiltTableFile(project)))
        readWith = Utf8ToWide(table_text::kWrittenSeparator);
      if (!listFile) separator = readWith;
    }
    // What a save writes, quotes and escapes included, before the text is copied any further.
    if (rows.ProjectTableTextBytes() > kMostTableFileBytes) return fail(TableTextTooLargeText(project.TableSourcePath));
    tableText = UserTextToWide(bytes);
    // Copied last: the docs folder's table file changes only with a table the project takes.
    if (!WriteBytes(target, file)) return fail(L"The file " + Utf8ToWide(target.string()) + L" cannot be written");
  }
  project.TableText.swap(tableText);
  project.Recipients.SwapContents(rows);
  outcome.list = ShownRecipientList(project.Recipients, kind == kSourceDatabaseTable);
  if (!taken && kind == kSourceDelimitedFile && project.SettingsRecord) project.SettingsRecord->Separator = separator;
  if (project.SettingsRecord) {
    project.SettingsRecord->ColumnCaptions = outcome.list.Columns();
    // The address goes where the settings page now shows it, not to a column of the former table.
    ChooseRecipientColumns(*project.SettingsRecord);
  }
  project.TableChanged = 1;
  project.Saved = 0;
  outcome.done = true;
  return outcome;
}

}  // namespace

RecipientTableOutcome BringRecipientTable(CProject& project, const TableSourceChoice& choice) {
  try {
    return BringTable(project, choice);
  } catch (const std::bad_alloc&) {
    // What was read is let go; the project has taken none of it.
    const std::wstring source = project.TableSourceKind == kSourceDatabaseTable ? choice.tableName
                                : project.TableSourceKind == kSourceHtmlTable && choice.builtTable
                                    ? choice.builtTable->caption.value_or(L"")
                                    : project.TableSourcePath;
    RecipientTableOutcome outcome;
    outcome.failure = GetProgramText(ProgramText::kNotEnoughMemoryToRead, {source});
    ReportDataSourceFailure(DataSourceFailureKind::kFile, outcome.failure);
    return outcome;
  }
}

}  // namespace vellamora

#include "datasource/RecipientTableSource.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "datasource/CDbConnection.h"
#include "datasource/TableExport.h"
#include "foundation/AnsiText.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"
#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"
#include "project/CProjectSettings.h"
#include "project/CTable.h"
#include "project/RuleSet.h"

namespace vellamora {

namespace {

// The database cursor as the whole-table export reads it.
class DbTableCursor final : public TableCursor {
 public:
  explicit DbTableCursor(CDbTable& table) : table_(table) {}
  int CursorKind() const override { return table_.kind; }
  std::wstring CursorTableName() const override { return table_.tableName; }
  int ReadColumnNames() override { return table_.ReadColumnNames(); }
  const std::vector<std::wstring>& ColumnNames() const override { return table_.columnNames; }
  int MoveFirst() override { return table_.MoveFirst(); }
  int MoveNext() override { return table_.MoveNext(); }
  bool IsEOF() const override { return table_.IsEOF(); }
  int ReadRow(std::vector<std::wstring>& texts) const override { return table_.ReadRow(texts); }

 private:
  CDbTable& table_;
};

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

bool ReadBytes(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool LeaveRecipientSourcePage(const RecipientSourceFields& fields, const CProject& project,
                              RecipientSourceChoice& choice) {
  const std::wstring separator = project.SettingsRecord ? project.SettingsRecord->Separator : std::wstring();
  switch (fields.currentKind) {
    case kSourceDelimitedFile:
      if (fields.delimitedPath.empty()) return false;
      choice.path = fields.delimitedPath;
      choice.separator = separator;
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
}

RecipientTableOutcome BringRecipientTable(CProject& project, const TableSourceChoice& choice) {
  RecipientTableOutcome outcome;
  auto fail = [&outcome](const std::wstring& text) {
    outcome.failure = text;
    if (!text.empty()) GetNotifier().ShowMessage(text, vellamora::FileErrorCaption(), kBoxOk | kIconError);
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
  switch (kind) {
    case kSourceDelimitedFile:
    case kSourceListFile: {
      std::error_code error;
      std::filesystem::copy_file(OsPathFromWide(project.TableSourcePath.c_str()), target,
                                 std::filesystem::copy_options::overwrite_existing, error);
      if (error) return fail(L"The file " + project.TableSourcePath + L" cannot be copied: " +
                             AnsiToWideText(error.message()));
      break;
    }
    case kSourceDatabaseTable: {
      std::unique_ptr<CDbConnection> connection =
          OpenDbConnection(project.DatabaseLink, &ProjectDatabaseSettings(project));
      // The data-source layer has shown why it could not be opened.
      if (!connection) return fail(L"");
      int written = 0;
      if (CDbTable* table = connection->OpenTable(choice.tableName)) {
        DbTableCursor cursor(*table);
        // The export is ";"-separated whatever the project's separator, and is read back that way.
        written = ExportToText(cursor, Utf8ToWide(target.string()), L";");
        if (written == 1) outcome.list = FillListFromDbTable(*table, choice.first, choice.last);
        connection->CloseTable(table);
      }
      CloseDbConnection(project.DatabaseLink, *connection);
      if (written != 1) return fail(L"");
      separator = L";";
      break;
    }
    case kSourceHtmlTable:
      if (!choice.builtTable) return fail(L"No table of the page was chosen");
      if (!WriteBytes(target, choice.builtTable->FormatTableText()))
        return fail(L"The file " + Utf8ToWide(target.string()) + L" cannot be written");
      separator = L";";
      break;
    default: return fail(L"Unknown source of the table: " + std::to_wstring(kind));
  }
  std::string bytes;
  if (!ReadBytes(target, bytes)) return fail(L"The file " + Utf8ToWide(target.string()) + L" cannot be read");
  // The user's own file may be UTF-8; what the program wrote is ANSI and reads as before.
  const std::int32_t codePage = UserTextCodePage(bytes);
  project.TableText = UserTextToWide(bytes);
  const bool listFile = kind == kSourceListFile;
  if (kind != kSourceDatabaseTable)
    outcome.list = FillListFromText(project.TableText, separator, listFile, choice.first, choice.last);
  project.Recipients.Clear();
  LoadRecipientTable(project.Recipients, WithoutUtf8Mark(bytes), separator, listFile, choice.first, choice.last,
                     codePage);
  if (project.SettingsRecord) {
    project.SettingsRecord->ColumnCaptions = outcome.list.columns;
    // The address goes where the settings page now shows it, not to a column of the former table.
    ChooseRecipientColumns(*project.SettingsRecord);
  }
  project.TableChanged = 1;
  project.Saved = 0;
  outcome.done = true;
  return outcome;
}

}  // namespace vellamora

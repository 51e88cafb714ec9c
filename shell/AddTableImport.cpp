/*
 * Brings a table from a database, a built table or a file into the project. Whatever the source,
 * the table is first written to table.lst in the docs folder, and that file is then read back to
 * fill the project's text and recipients. Only the database path fills the displayed list from the
 * open table; the other paths build it from the text. Nothing of the table already in the project
 * is replaced until the source has been read successfully.
 */
#include "shell/AddTableImport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "datasource/CDbConnection.h"
#include "datasource/CDbTable.h"
#include "datasource/TableExport.h"
#include "foundation/AnsiText.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/RuleSet.h"
#include "platform/Utf8.h"

namespace vellamora {
namespace {

std::wstring WidePath(const std::filesystem::path& path) { return Utf8ToWide(path.string()); }

// Kind 0, a plain text file, has no constant: it shares the last branch of AddTableToProject with
// kind 3, as would any other value.
constexpr int kDatabaseKind = 1;
constexpr int kBuiltKind = 2;
constexpr int kListFileKind = 3;

// A data-source table as the whole-table export reads it.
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
  // Borrowed from the connection, so the cursor may be used only until CloseTable.
  CDbTable& table_;
};

// Writes the data-source table to the table file and reads the list from it; false when it cannot be opened.
bool ExportDatabaseTable(CProject& project, const TableSourceChoice& choice, const std::filesystem::path& tableFile,
                         RecipientListContents& list) {
  auto connection = OpenDbConnection(project.DatabaseLink, &project.SettingsRecord->DatabaseRules->connection);
  if (!connection) return false;
  // Stays false when the table cannot be opened, and the connection is still closed on that path.
  bool written = false;
  if (CDbTable* table = connection->OpenTable(choice.tableName)) {
    DbTableCursor cursor(*table);
    // The export is ";"-separated whatever the project's separator, and is read back that way.
    written = ExportToText(cursor, WidePath(tableFile), L";") == 1;
    // The table is read a second time here, so this must come before CloseTable. The line range
    // limits this list, while the export takes the whole table.
    if (written) list = FillListFromDbTable(*table, choice.first, choice.last);
    connection->CloseTable(table);
  }
  CloseDbConnection(project.DatabaseLink, *connection);
  return written;
}

// Replaces the table file of an earlier import. The error_code form makes a failed copy come back
// as false with a message box instead of an exception.
bool CopyIntoTableFile(const std::wstring& source, const std::filesystem::path& tableFile) {
  std::error_code error;
  std::filesystem::copy_file(OsPathFromWide(source.c_str()), tableFile,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    GetNotifier().ShowMessage(L"The file " + source + L" cannot be copied: " + AnsiToWideText(error.message()),
                              L"Error Opening file", kBoxOk | kIconError);
    return false;
  }
  return true;
}

}  // namespace

AddTableOutcome AddTableToProject(CProject& project, const TableSourceChoice& choice) {
  AddTableOutcome outcome;
  if (project.WorkFolder.empty()) project.CreateWorkFolder(1);
  // A failure here is not reported by itself; for a file source it surfaces as the copy error
  // below.
  std::error_code ignored;
  std::filesystem::create_directories(OsPathFromWide(project.DocsFolder.c_str()), ignored);
  const std::filesystem::path tableFile = OsPathFromWide(project.DocsFolder.c_str()) / "table.lst";
  const int kind = project.TableSourceKind;
  // The project's separator applies to copied files only; the database and built-table branches
  // replace it with the ";" their table file is read back with.
  std::wstring separator = project.SettingsRecord->Separator;
  bool read = false;
  if (kind == kDatabaseKind) {
    read = ExportDatabaseTable(project, choice, tableFile, outcome.list);
    separator = L";";
  } else if (kind == kBuiltKind) {
    const std::string path = WideToAnsiText(WidePath(tableFile));
    // A missing built table counts as unreadable, and so does any SaveTable result other than 1.
    read = choice.builtTable && choice.builtTable->SaveTable(path.c_str()) == 1;
    separator = L";";
  } else {
    read = CopyIntoTableFile(project.TableSourcePath, tableFile);
  }
  // A source that cannot be read leaves the table as it was rather than
  // loading whatever an earlier import left in the table file.
  if (!read) return outcome;

  // Binary mode keeps the line ends exactly as they are in the file.
  std::ifstream in(tableFile, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  project.TableText = AnsiToWideText(text);
  const bool listFile = kind == kListFileKind;
  if (kind != kDatabaseKind) outcome.list = FillListFromText(project.TableText, separator, listFile, choice.first, choice.last);
  // Emptied first, so the new rows replace the old recipients instead of joining them.
  project.Recipients.Clear();
  LoadRecipientTable(project.Recipients, text, separator, listFile, choice.first, choice.last);
  project.SettingsRecord->ColumnCaptions = outcome.list.columns;
  project.TableChanged = 1;
  project.Saved = 0;
  outcome.done = true;
  return outcome;
}

}  // namespace vellamora

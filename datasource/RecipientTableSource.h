#pragma once
// Where the recipient table of the open project comes from: the choice of the
// recipient-source page (a delimited text file, a database table, a table of
// an HTML page or a list file, and a range of lines), what leaving the page
// keeps, what the project takes from it, and bringing the chosen table into
// the project as its table file "table.lst".
#include <cstdint>
#include <string>

#include "project/CProject.h"
#include "project/DbConnectionSettings.h"

class CTable;

namespace vellamora {

enum RecipientSourceKind : std::int32_t {
  kSourceDelimitedFile = 0,
  kSourceDatabaseTable = 1,
  kSourceHtmlTable = 2,
  kSourceListFile = 3,
};

// What the page's controls hold when it is left.
struct RecipientSourceFields {
  std::int32_t currentKind = kSourceDelimitedFile;
  std::wstring delimitedPath;  // edit 1162
  std::wstring listPath;       // edit 1163
  std::wstring database;       // edit 1165
  std::wstring selectedTable;  // the selected entry of 1002, empty when none
  CTable* selectedHtmlTable = nullptr;
  bool range = false;          // check box 1258
  std::wstring firstLine;      // edit 1320
  std::wstring lastLine;       // edit 1322
};

// The page's results, as its hosts read them.
struct RecipientSourceChoice {
  std::wstring path;
  std::wstring tableName;
  std::wstring database;
  std::wstring separator;
  std::int32_t sourceKind = kSourceDelimitedFile;
  std::int32_t databaseKind = 0;
  CTable* htmlTable = nullptr;
  std::int32_t firstLine = -1;
  std::int32_t lastLine = -1;
};

// The page-leave step: false, with nothing stored, for a delimited text file
// without a path; else the choice takes the fields and true.
bool LeaveRecipientSourcePage(const RecipientSourceFields& fields, const CProject& project,
                              RecipientSourceChoice& choice);

// Why a choice cannot give a recipient table, found before the wizard moves on.
enum class RecipientSourceProblem {
  kNone,
  kNoPath,           // a text or list file without a path
  kMissingFile,      // a text or list file that is not there
  kNoDatabaseTable,  // a database without a chosen table
  kNoHtmlTable,      // no table of a page chosen
};
RecipientSourceProblem CheckRecipientSource(const RecipientSourceChoice& choice);

// The project's database settings (those of its database rule set), made
// with the settings record and the rule set when the project lacks them.
DbConnectionSettings& ProjectDatabaseSettings(CProject& project);

// What the source page's database buttons change in the open project, kept
// before a dialog runs so that its Cancel can put it back.
struct RecipientSourceSnapshot {
  bool hadSettings = false;
  bool hadDatabaseRules = false;
  DbConnectionSettings connection;
  std::wstring tableSourceConnection;
};
RecipientSourceSnapshot SnapshotRecipientSource(const CProject& project);
void RestoreRecipientSource(CProject& project, const RecipientSourceSnapshot& snapshot);

// The add-table dialog's OK: the project takes the source kind, the database
// kind, the database, the table name and the source path.
void TakeRecipientSourceChoice(CProject& project, const RecipientSourceChoice& choice);

// The Add table command after the dialog's OK: the chosen source becomes
// "table.lst" in the project's docs folder (a file copied, a database table
// exported as ";"-separated text, an HTML table saved), which is then read as
// the recipient table within the lines chosen, and the table is marked
// changed. False with the reason in *failure; the recipient table is then
// left as it was.
bool BringRecipientTable(CProject& project, const RecipientSourceChoice& choice, std::wstring* failure);

}  // namespace vellamora

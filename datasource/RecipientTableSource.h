#pragma once
// Where the recipient table of the open project comes from: the choice of the
// recipient-source page (a delimited text file, a database table, a table of
// an HTML page or a list file, and a range of lines), what leaving the page
// keeps, what the project takes from it, and bringing the chosen table into
// the project as its table file "table.lst".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datasource/RecipientListImport.h"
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

// The separators a delimited text file is looked at for when its first line
// holds none of those chosen: ";", ",", the tab and "|".
inline constexpr wchar_t kCommonSeparators[] = L";,\t|";

// The separator a delimited text file is read with, given its first bytes:
// the chosen set (";" when empty) when the first line holds one of its
// characters outside double quotes, or holds none of kCommonSeparators there
// either; else the common one that stands most often outside double quotes in
// that line. A line break between double quotes does not end the line. As the
// reader takes them, a double quote opens a quoted value only where a value
// begins, and one inside a name (Size 5") is a character of it.
std::wstring SeparatorForTableText(std::string_view firstBytes, const std::wstring& chosen);
// The same for a file, of which only the start is read; the chosen set (";"
// when empty) when the file cannot be read.
std::wstring SeparatorForTableFile(const std::wstring& path, const std::wstring& chosen);

// What the page's controls hold when it is left.
struct RecipientSourceFields {
  std::int32_t currentKind = kSourceDelimitedFile;
  std::wstring delimitedPath;  // edit 1162
  std::wstring separator;      // the separator box; empty: the project's
  std::wstring listPath;       // edit 1163
  std::wstring database;       // edit 1165
  std::wstring selectedTable;  // the selected entry of 1002, empty when none
  CTable* selectedHtmlTable = nullptr;
  bool range = false;      // check box 1258
  std::wstring firstLine;  // edit 1320
  std::wstring lastLine;   // edit 1322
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
// without a path; else the choice takes the fields and true. A delimited
// text file's separator is the one it is read with (SeparatorForTableFile).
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

// What the source page's database buttons and its host's OK change in the
// open project, kept before a dialog runs so that its Cancel can put it back.
struct RecipientSourceSnapshot {
  bool hadSettings = false;
  bool hadDatabaseRules = false;
  DbConnectionSettings connection;
  std::wstring tableSourceConnection;
  std::int32_t tableSourceKind = kSourceDelimitedFile;
  std::wstring tableSourceTable;
  std::wstring tableSourcePath;
  std::wstring separator;

  bool operator==(const RecipientSourceSnapshot&) const = default;
};
RecipientSourceSnapshot SnapshotRecipientSource(const CProject& project);
void RestoreRecipientSource(CProject& project, const RecipientSourceSnapshot& snapshot);
// Whether the project's recipient source is no longer what the snapshot kept:
// an OK that keeps such a change leaves the project to be saved.
bool RecipientSourceChanged(const CProject& project, const RecipientSourceSnapshot& snapshot);

// The add-table dialog's OK: the project takes the source kind, the database
// kind, the database, the table name and the source path, and for a delimited
// text file its separator.
void TakeRecipientSourceChoice(CProject& project, const RecipientSourceChoice& choice);

// Whether the database of a choice opens, with the project's connection
// settings, the choice's kind and database, tried before the project takes
// the choice; the project's settings stay as they are. None when it opens, and
// for a workbook, which is not read once more only to be checked; else what
// the user is to be told: the data source's name and the driver's words, or
// nothing when the data-source layer has told why (a table list the driver
// refused).
std::optional<std::wstring> RecipientDatabaseOpenFailure(CProject& project, const RecipientSourceChoice& choice);

// What the table source dialog keeps for the command once the project has
// taken the source kind and path: the table or worksheet to read (kind 1),
// the HTML table it built (kind 2) and the data lines first .. last, counted
// from 1 (-1 when not given).
struct TableSourceChoice {
  std::wstring tableName;
  CTable* builtTable = nullptr;
  std::int32_t first = -1;
  std::int32_t last = -1;
};

struct RecipientTableOutcome {
  // False when the source could not be read: the project's table, its table
  // file and the list stay as they were, and the reason has been shown.
  bool done = false;
  // What the recipient list shows of the new table; for a table read from a
  // source or built from a page, a view of the project's recipient table.
  ShownRecipientList list;
  // Why it failed; empty when the data-source layer has told the user itself.
  std::wstring failure;
};

// The Add table command after the dialog's OK, by the project's source kind:
// 1 a data-source table (through the project's database link and the
// settings of its database rules) and 2 the built table are taken into the
// project's recipient table as they are, within the lines chosen, and saved
// as ";"-separated text in "table.lst" of the project's docs folder, as a
// project keeps its table (CTable::FormatProjectTableText); 0 and 3 the source
// file is read within the lines chosen (UTF-8, UTF-16 by its byte-order mark,
// else ANSI) as a spreadsheet program writes it (DelimitedTextReader.h), or,
// when it is a table file the program wrote (the filtering's built table), by
// the table file's rules and with its ";", which a delimited file's project
// keeps then (LoadRecipientTable), and copied there. Every row and value is
// kept as read. A table whose table file, as a save writes it, would be
// larger than one file of a project holds is refused with a message, the
// project as it was. The column captions follow,
// and the project is marked changed and unsaved.
RecipientTableOutcome BringRecipientTable(CProject& project, const TableSourceChoice& choice);

}  // namespace vellamora

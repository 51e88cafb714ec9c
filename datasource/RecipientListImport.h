#pragma once
// The sending tab's recipient list as plain data, and the ways a whole table
// comes into it and goes out of it: from separated text (a table file or a
// list file of addresses), from a table of a data source, and back to text.
//
// The list is a view of the project's recipient table, and the send job takes
// the rows from the table: the database filler keeps the same rows as the
// table loaded from the exported file. A text file the user brings is read by
// the rules spreadsheet programs write it with (DelimitedTextReader.h); the
// text the list is written as (ListToText), and a table file the program
// wrote, by the table file's own. Imported values are data: nothing in them
// is read as a field, a quote or a command beyond the file's own quoting.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDbTable;
class CTable;

namespace vellamora {

class SpreadsheetTable;

struct RecipientListContents {
  std::vector<std::wstring> columns;
  std::vector<std::vector<std::wstring>> rows;  // one text per column
  bool operator==(const RecipientListContents&) const = default;
};

// The column of a list file.
inline constexpr wchar_t kListFileColumn[] = L"email";

// Fills the (empty) table from the text of a delimited text file the user
// brings (DelimitedTextReader.h), whose bytes are in the code page (0: the
// ANSI code page). Column-names mode: the first record names the columns; the
// data records first .. last, counted from 1 after it, are the rows (0 or
// less: no bound), a value past the last column left out. List-file mode: the
// one column "email"; every record, counted from 1, is a recipient whose first
// value is the address. Every character of the separator set separates; an
// empty set means ";". A table file the program wrote (the filtering's built
// table; table_text::IsWrittenTableText, to which builtTable says that the
// file is the one the open project's filtering writes its table to) is read
// by the table file's own rules and its ";" instead, and true says so.
bool LoadRecipientTable(CTable& table, std::string_view text, const std::wstring& separator, bool listFile, int first,
                        int last, std::int32_t codePage = 0, bool builtTable = false);

// The list as the table shows it.
RecipientListContents ListOfTable(const CTable& table);

// The list from a table file's text, as ListToText writes it (the table
// file's own rules: backslash escapes), with the same modes and line range as
// LoadRecipientTable. An empty text gives no columns and no rows.
RecipientListContents FillListFromText(const std::wstring& text, const std::wstring& separator, bool listFile,
                                       int first, int last);

// The list from an open data-source table: its column names ("empty 1",
// "empty 2" ... for names that are empty), then its records, from the first
// (for a worksheet, the row after its header), limited to the data rows first
// .. last counted from 1 (0 or less: no bound). An empty value in a later
// column is shown as one space. The cursor is left after the last row read.
RecipientListContents FillListFromDbTable(CDbTable& table, int first, int last);

// Fills the empty table from an open data-source table: its column names as
// they are, then its records (for a worksheet, the rows after its header),
// limited to the data rows first .. last counted from 1 (0 or less: no bound).
// Every value goes into its cell as read, characters outside the ANSI code
// page included. Gives the rows read and how many of them had a value that
// could not be read. The cursor is left after the last row read. The rows'
// characters are counted as they come: once they pass what a table file holds
// (kMostTableFileBytes), nothing more is read and the fill is tooLarge (the
// rows read so far stay in the table, for the caller to let go).
struct TableFill {
  int rows = 0;
  int unreadableRows = 0;
  bool tooLarge = false;
};
TableFill FillTableFromDbTable(CDbTable& source, CTable& table, int first, int last);
// The most cells (rows times columns) a worksheet brought whole into the
// program may span: a sheet that names one cell far out spans every cell up
// to it, and a table holds each.
inline constexpr long long kMostSheetCells = 4000000;
// False, after a message box saying how large it is, for a worksheet that
// spans more cells than that, or whose texts make more than a table file
// holds (kMostTableFileBytes; many cells may name one long shared string);
// true for every other table.
bool CheckTableFits(const CDbTable& table);
// The same for a worksheet.
bool CheckSheetFits(const SpreadsheetTable& sheet);
// The list as the recipient list shows a table read from a data source:
// empty column names as "empty 1", "empty 2" ..., an empty value in a later
// column as one space.
RecipientListContents ListOfDbTable(const CTable& table);

// The list as the recipient list shows it, without a text of its own for
// every value: list contents as they are, or a table as ListOfTable or (for a
// table read from a data source) ListOfDbTable shows it, its texts read from
// the table's cells when asked. A view of a table shows the table as it is at
// each call: it is for use while nothing changes the table.
class ShownRecipientList {
 public:
  ShownRecipientList() = default;
  explicit ShownRecipientList(RecipientListContents contents);
  // readFromSource: shown as ListOfDbTable shows it, else as ListOfTable.
  ShownRecipientList(const CTable& table, bool readFromSource);

  const std::vector<std::wstring>& Columns() const { return contents_.columns; }
  std::size_t RowCount() const;
  // How many values the row has (a row of list contents may have fewer than
  // the columns).
  std::size_t ValueCount(std::size_t row) const;
  // The shown text of a value the row has.
  std::wstring_view Text(std::size_t row, std::size_t column) const;
  // Every shown text: what ListOfTable or ListOfDbTable gives for a table.
  RecipientListContents Contents() const;

 private:
  // The columns always; the rows only when no table is shown.
  RecipientListContents contents_;
  const CTable* table_ = nullptr;
  bool readFromSource_ = false;
};

// What the list holds as data: the list shows an empty database value as one
// blank, which stands for the empty value its recipient table keeps. A blank
// the table itself holds, and a cell the table lacks, stay as shown.
RecipientListContents RecipientListData(const RecipientListContents& shown, const CTable& table);

// The list as a table file's text: the column names, then one line per row,
// values quoted and escaped as the table file writes them (a value holding the
// separator, a quote or a line end reads back unchanged), CR LF after every
// line. An empty separator means ";".
std::wstring ListToText(const RecipientListContents& list, const std::wstring& separator);

}  // namespace vellamora

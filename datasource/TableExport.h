#pragma once
// Whole-table operations of a table cursor: writing the table as a table
// file of delimited text, and into an .xls workbook.
#include <string>

#include "datasource/TableCursor.h"

namespace vellamora {

// Writes the table from its first row on: for database kinds a line of column
// names first, for a workbook sheet its rows as they stand (its first row
// holds the names). Values are written as the table file writes them (quoted,
// with backslash escapes) so that they read back unchanged, the delimiter
// between them, CR LF after every line, in the ANSI code page. 1 when the file
// was written; 0 after a message box when a text has characters the ANSI code
// page lacks (nothing is written then) or the file cannot be written. Leaves
// the cursor at the end of the table.
int ExportToText(TableCursor& cursor, const std::wstring& path, const std::wstring& delimiter);

// Writes the table into a new workbook at the path when the path ends in
// "xls" (lower case; any other path does nothing): one sheet named as the
// table, its first row the column names (database kinds), then the rows,
// every value as text. 1 when written, 0 when nothing was to be written or
// after a message box saying why not.
int ExportToXlsFile(TableCursor& cursor, const std::wstring& path);

}  // namespace vellamora

#pragma once
// Whole-table operations of a table cursor: writing the table as a table
// file of delimited text, and into an .xls workbook.
#include <cstdint>
#include <string>

#include "datasource/TableCursor.h"
#include "project/PrivateFile.h"

namespace vellamora {

// The largest table file written: what one file of a project may hold.
inline constexpr std::uint64_t kMostTableFileBytes = kMaxSideFileBytes;
// Why a table (its name) is not brought into a project: its texts make more
// than a table file holds. In the interface language.
std::wstring TableTextTooLargeText(const std::wstring& table);

// Writes the table from its first row on: for database kinds a line of column
// names first, for a workbook sheet its rows as they stand (its first row
// holds the names). Values are written as the table file writes them (quoted,
// with backslash escapes) so that they read back unchanged, the delimiter
// between them, CR LF after every line, in the ANSI code page. 1 when the file
// was written; 0 after a message box when a text has characters the ANSI code
// page lacks, when the text would pass mostBytes (a project holds no larger
// table file; a small workbook can name one long text from many cells), or
// when the file cannot be written: nothing is written then. Leaves the cursor
// at the end of the table, or where the text outgrew its bound.
int ExportToText(TableCursor& cursor, const std::wstring& path, const std::wstring& delimiter,
                 std::uint64_t mostBytes = kMostTableFileBytes);

// Writes the table into a new workbook at the path when the path ends in
// "xls" (lower case; any other path does nothing): one sheet named as the
// table, its first row the column names (database kinds), then the rows,
// every value as text. 1 when written, 0 when nothing was to be written or
// after a message box saying why not.
int ExportToXlsFile(TableCursor& cursor, const std::wstring& path);

}  // namespace vellamora

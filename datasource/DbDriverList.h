#pragma once
// Finding the installed ODBC driver of a kind of data source by a fragment of
// its name, in the installer's order.
#include <cstdint>
#include <string>
#include <vector>

namespace vellamora {
struct InstalledOdbcDriver;
}  // namespace vellamora

struct DbDriverList {
  std::wstring driver;                // the selected name, empty when none matched
  std::vector<std::wstring> matches;  // every matching name, in the installer's order
  // Which match becomes the driver; -1 stands for the last one.
  std::int32_t selectedIndex = 0;
};

// The kind's fragment used when opening and when checking or creating
// (empty for a value that is no kind, and for opening an Excel workbook).
std::wstring DbOpeningFragment(std::int32_t kind);
std::wstring DbCheckingFragment(std::int32_t kind);

// The names Debian's drivers register that stand for a fragment's kind
// besides the fragment itself (MariaDB for MySQL, FreeTDS, PostgreSQL and
// SQLite3 for SQL Server, MDBTools for Access).
const std::vector<std::wstring>& LinuxDriverNamesFor(const std::wstring& fragment);

// Refills the list from the installed drivers (ListOdbcDrivers): a name
// matches when it holds the fragment, or one of the fragment's Linux names,
// exactly (letter case counts). The matches keep the installer's order, but
// for a driver installed in an ANSI and a Unicode form ("PostgreSQL ANSI" and
// "PostgreSQL Unicode"): the Unicode form comes first, since the program's
// texts are Unicode; and a driver whose library is not there (an entry left
// behind by a removed driver) comes after every driver that can load.
void FindInstalledDriver(DbDriverList& list, const std::wstring& fragment);
// The drivers' names in the installer's order, those whose library is named
// by a path that does not exist moved to the end.
std::vector<std::wstring> DriversLoadableFirst(const std::vector<vellamora::InstalledOdbcDriver>& drivers);
// The same with names given, for the installer's answer read once.
void SelectDriver(DbDriverList& list, const std::wstring& fragment, const std::vector<std::wstring>& installed);
// 1 when a driver of the kind is installed, else 0.
std::int32_t HasDriverForKind(DbDriverList& list, std::int32_t kind);

// Whether a driver's database is a file of its own (SQLite's), not a server's.
bool IsFileDatabaseDriverName(const std::wstring& name);
// An ANSI form of a driver whose Unicode form is among the names too.
bool HasUnicodeTwin(const std::wstring& name, const std::vector<std::wstring>& names);

/*
 * Turns a kind of data source into the name of an installed ODBC driver. The kind picks a name
 * fragment from a fixed table, the fragment brings in the Linux driver names that stand for it,
 * and the installed names are filtered, ordered and written into the caller's DbDriverList with
 * the selected one. The list's selectedIndex is read as the wanted choice and corrected when it
 * does not fit, so it carries over from one call to the next.
 */
#include "datasource/DbDriverList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "datasource/OdbcEnvironment.h"
#include "foundation/Files.h"
#include "project/DbConnectionSettings.h"

namespace {

struct KindFragments {
  const wchar_t* opening;
  const wchar_t* checking;
};

// Indexed by the kind's number, so the rows must stay in the order of the kind constants. Excel
// has no opening fragment, and an empty fragment matches no driver.
const KindFragments kFragments[] = {
    {L"", L""},
    {L"SQL Server", L"SQL Server"},
    {L"Access Driver", L"Access"},
    {L"", L"Excel"},
    {L"MySQL", L"MySQL"},
    {L"Oracle", L"Oracle"},
    {L"IBMDADB2", L"IBMDADB2"},
    {L"SYBASE", L"SYBASE"},
    {L"InterBase", L"InterBase"},
    {L"Text", L"Text"},
    {L"dBASE", L"dBASE"},
    {L"FoxPro", L"FoxPro"},
};

bool IsKind(std::int32_t kind) { return kind >= kDbSqlServer && kind <= kDbFoxPro; }

}  // namespace

std::wstring DbOpeningFragment(std::int32_t kind) { return IsKind(kind) ? kFragments[kind].opening : L""; }
std::wstring DbCheckingFragment(std::int32_t kind) { return IsKind(kind) ? kFragments[kind].checking : L""; }

// The lists are static, so the returned references stay valid. Access is tested under two
// fragments because opening and checking use different ones.
const std::vector<std::wstring>& LinuxDriverNamesFor(const std::wstring& fragment) {
  static const std::vector<std::wstring> none;
  static const std::vector<std::wstring> sqlServer = {L"FreeTDS", L"PostgreSQL", L"SQLite3"};
  static const std::vector<std::wstring> mySql = {L"MariaDB"};
  static const std::vector<std::wstring> access = {L"MDBTools"};
  if (fragment == L"SQL Server") return sqlServer;
  if (fragment == L"MySQL") return mySql;
  if (fragment == L"Access" || fragment == L"Access Driver") return access;
  return none;
}

bool IsFileDatabaseDriverName(const std::wstring& name) { return name.find(L"SQLite") != std::wstring::npos; }

bool HasUnicodeTwin(const std::wstring& name, const std::vector<std::wstring>& names) {
  const std::size_t at = name.find(L"ANSI");
  if (at == std::wstring::npos) return false;
  std::wstring twin = name;
  twin.replace(at, 4, L"Unicode");
  return std::find(names.begin(), names.end(), twin) != names.end();
}

void SelectDriver(DbDriverList& list, const std::wstring& fragment, const std::vector<std::wstring>& installed) {
  list.driver.clear();
  list.matches.clear();
  const auto& linuxNames = LinuxDriverNamesFor(fragment);
  for (const auto& name : installed) {
    // An empty fragment is found in every name, so it is ruled out first; otherwise it would match
    // all installed drivers.
    bool matches = !fragment.empty() && name.find(fragment) != std::wstring::npos;
    for (const auto& linuxName : linuxNames) matches = matches || name.find(linuxName) != std::wstring::npos;
    if (matches) list.matches.push_back(name);
  }
  // An ANSI form goes after its Unicode twin: through it the driver manager
  // would hand the server every text cut to single bytes.
  std::vector<std::wstring> ordered;
  // A pair is written when its Unicode form is reached: for "PostgreSQL ANSI", "PostgreSQL
  // Unicode" the first name is skipped, then the second is added with its ANSI form behind it.
  for (const auto& name : list.matches) {
    if (HasUnicodeTwin(name, list.matches)) continue;
    ordered.push_back(name);
    const std::size_t at = name.find(L"Unicode");
    if (at == std::wstring::npos) continue;
    std::wstring ansi = name;
    ansi.replace(at, 7, L"ANSI");
    if (std::find(list.matches.begin(), list.matches.end(), ansi) != list.matches.end()) ordered.push_back(ansi);
  }
  list.matches = std::move(ordered);
  if (list.matches.empty()) return;
  // The real index replaces -1 in the list (three matches give 2), so a later call keeps that
  // position even if more drivers match by then.
  if (list.selectedIndex == -1) list.selectedIndex = static_cast<std::int32_t>(list.matches.size()) - 1;
  // A list kept from before the installed drivers changed: its index may lie past the matches.
  if (list.selectedIndex < 0 || list.selectedIndex >= static_cast<std::int32_t>(list.matches.size())) {
    list.selectedIndex = static_cast<std::int32_t>(list.matches.size()) - 1;
  }
  list.driver = list.matches[static_cast<std::size_t>(list.selectedIndex)];
}

void FindInstalledDriver(DbDriverList& list, const std::wstring& fragment) {
  SelectDriver(list, fragment, DriversLoadableFirst(vellamora::ListOdbcDrivers()));
}

std::vector<std::wstring> DriversLoadableFirst(const std::vector<vellamora::InstalledOdbcDriver>& drivers) {
  std::vector<std::wstring> loadable, missing;
  for (const auto& driver : drivers) {
    // A library named by a path that is not there cannot load; a bare name is the loader's to find.
    std::error_code ignored;
    // A check that ends in an error also yields false from exists(), so such a driver counts as
    // missing; it is moved back, not dropped.
    const bool gone = !driver.library.empty() && driver.library.front() == L'/' &&
                      !std::filesystem::exists(vellamora::OsPathFromWide(driver.library.c_str()), ignored);
    (gone ? missing : loadable).push_back(driver.name);
  }
  loadable.insert(loadable.end(), missing.begin(), missing.end());
  return loadable;
}

// For a valid kind this refills the caller's list, whose driver is then the one found by the
// checking fragment, not the opening one.
std::int32_t HasDriverForKind(DbDriverList& list, std::int32_t kind) {
  if (IsKind(kind)) FindInstalledDriver(list, DbCheckingFragment(kind));
  return !list.driver.empty() && !list.matches.empty() ? 1 : 0;
}

#pragma once
// The project's link to its data sources. The connection calls of the
// database layer (datasource/CDbConnection.h) take it as their first
// argument; it remembers the connection string of the last successful
// opening, which holds the password and so is never logged or shown, and
// why the last opening or making of a database failed.
#include <cstdint>
#include <string>

struct DbLink {
  std::wstring lastConnectionString;
  // The driver's words for the last failed opening or making through this
  // link (no password in them); empty after a success.
  std::wstring openFailure;
  // Reserved: kept empty and zero.
  std::wstring reserveText;
  std::int64_t reserveFirst = 0;
  std::int64_t reserveSecond = 0;
};

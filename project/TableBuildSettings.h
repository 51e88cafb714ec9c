#pragma once
// The settings of the table that mail filtering builds. The built table's
// columns themselves are kept by the project settings in a table of their own.
#include <cstdint>
#include <string>
#include <vector>

class TableBuildSettings {
 public:
  TableBuildSettings() = default;

  // The column list of the legacy project file, read and written only there.
  std::vector<std::wstring> columns;
  std::int32_t IsTitleSort = 0;
  std::wstring Title;
  // The file the built table is saved to; its extension chooses the format.
  std::wstring SaveToTableName;
};

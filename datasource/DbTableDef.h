#pragma once
// What a new table is made of: the table designer's columns, and the typed
// column records of CreateTypedTable.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DbColumnDef {
  std::int32_t unique = 0;
  std::int32_t nonkey = 0;
  std::int32_t key = 0;
  std::int32_t surrogate = 0;
  std::int32_t nullval = 0;
  std::int32_t notnullval = 0;
  std::int32_t autoinc = 0;
  std::wstring name;
  std::wstring typeName;
  std::int32_t length = 0;  // 0 or less: none
};

struct DbTableDef {
  std::vector<std::unique_ptr<DbColumnDef>> columns;
  std::wstring name;
};

struct TypedColumnDef {
  std::int32_t type = 0;  // a DbValueType
  std::string name;       // ANSI code page
  bool allowNull = false;
  bool notNull = false;
  std::optional<std::wstring> defaultValue;
  bool autoIncrement = false;
  bool primaryKey = false;
};

#pragma once
// The program's settings store, in place of the system registry: hives of
// keys, each key holding named 32-bit numbers, texts and byte blocks, and
// further subkeys.
// Key paths use "\" between their parts; names compare without letter case.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellamora {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

struct ConfigValue {
  enum class Type { Dword, String, Binary };
  Type type = Type::String;
  std::uint32_t number = 0;
  std::wstring text;
  std::vector<std::uint8_t> bytes;

  static ConfigValue Dword(std::uint32_t value) { return {Type::Dword, value, {}, {}}; }
  static ConfigValue String(std::wstring value) { return {Type::String, 0, std::move(value), {}}; }
  static ConfigValue Binary(std::vector<std::uint8_t> value) { return {Type::Binary, 0, {}, std::move(value)}; }
};

class ConfigStore {
 public:
  virtual ~ConfigStore() = default;
  virtual bool KeyExists(Hive hive, const std::wstring& key) const = 0;
  virtual std::optional<ConfigValue> ReadValue(Hive hive, const std::wstring& key, const std::wstring& name) const = 0;
  // Writing a value creates its key and the keys above it.
  virtual bool WriteValue(Hive hive, const std::wstring& key, const std::wstring& name, const ConfigValue& value) = 0;
  virtual bool CreateKey(Hive hive, const std::wstring& key) = 0;
  virtual bool DeleteValue(Hive hive, const std::wstring& key, const std::wstring& name) = 0;
  // Deletes a key with its values. 0 when deleted; ENOENT for a missing key,
  // ENOTEMPTY for a key that has subkeys (it stays), EINVAL for the hive's
  // root, or the error of a failed write.
  virtual int DeleteKey(Hive hive, const std::wstring& key) = 0;
  // The names of the key's direct subkeys, in the order they were made.
  virtual std::vector<std::wstring> SubKeys(Hive hive, const std::wstring& key) const = 0;
  // The names of the key's values, in the order they were made.
  virtual std::vector<std::wstring> ValueNames(Hive hive, const std::wstring& key) const = 0;
};

}  // namespace vellamora

#pragma once
// The settings store on disk: one XML file per hive, written whole to a
// temporary file and renamed over the old one, so a crash never leaves half a file.
// Byte blocks are kept as upper-case hexadecimal text, two digits a byte.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ConfigStore.h"

namespace vellamora {

class RegistryStore : public ConfigStore {
 public:
  // A hive without a file is kept in memory only.
  RegistryStore();
  explicit RegistryStore(std::map<Hive, std::filesystem::path> files);
  ~RegistryStore() override;

  // The user's hive in $XDG_CONFIG_HOME/vellamora/registry.xml and the
  // machine's in the machine configuration folder, as the running program uses them.
  static std::map<Hive, std::filesystem::path> DefaultFiles();

  bool KeyExists(Hive hive, const std::wstring& key) const override;
  std::optional<ConfigValue> ReadValue(Hive hive, const std::wstring& key, const std::wstring& name) const override;
  bool WriteValue(Hive hive, const std::wstring& key, const std::wstring& name, const ConfigValue& value) override;
  bool CreateKey(Hive hive, const std::wstring& key) override;
  bool DeleteValue(Hive hive, const std::wstring& key, const std::wstring& name) override;
  int DeleteKey(Hive hive, const std::wstring& key) override;
  std::vector<std::wstring> SubKeys(Hive hive, const std::wstring& key) const override;
  std::vector<std::wstring> ValueNames(Hive hive, const std::wstring& key) const override;

 private:
  struct HiveData;
  HiveData& Load(Hive hive) const;
  bool Save(Hive hive, HiveData& data) const;

  std::map<Hive, std::filesystem::path> files_;
  mutable std::mutex mutex_;
  mutable std::map<Hive, std::unique_ptr<HiveData>> hives_;
};

}  // namespace vellamora

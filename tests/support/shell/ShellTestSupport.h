#pragma once
// Helpers of the shell tests: settings values and program folders with language files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FileDialogs.h"
#include "foundation/Services.h"
#include "support/TestHome.h"

namespace vellamora::test {

inline void WriteUserText(const std::wstring& name, const std::wstring& value) {
  GetConfigStore().WriteValue(Hive::CurrentUser, L"Software\\Vellamora", name, ConfigValue::String(value));
}
inline void WriteUserNumber(const std::wstring& name, std::uint32_t value) {
  GetConfigStore().WriteValue(Hive::CurrentUser, L"Software\\Vellamora", name, ConfigValue::Dword(value));
}

// The open dialog as a user who picks one file answers it (an empty path: cancelled).
class ChosenFile : public FileDialogs {
 public:
  FileDialogAnswer ChooseFile(const FileDialogRequest& request) override {
    requests.push_back(request);
    return {!path.empty(), path, 0};
  }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return std::nullopt; }
  std::wstring path;
  std::vector<FileDialogRequest> requests;
};

// A program folder of the test's own, holding the given language files.
inline std::filesystem::path MakeProgramFolder(TestHome& home) {
  auto folder = home.Root() / "program";
  std::filesystem::create_directories(folder / "Settings" / "Languages");
  home.TestPaths().program = folder;
  return folder;
}

inline void WriteLanguageFile(const std::filesystem::path& programFolder, const std::string& name,
                              const std::string& xml) {
  WriteFileBytes(programFolder / "Settings" / "Languages" / name, xml);
}

// The user's settings as after an installation: languages named, the key marked as set up.
inline void InstallUserLanguages(const std::wstring& current, const std::wstring& fallback) {
  WriteUserText(L"", L"/opt/vellamora");
  WriteUserText(L"LanguageFile", current);
  WriteUserText(L"DefLanguageFile", fallback);
}

}  // namespace vellamora::test

/*
 * Keeps the state behind the language dialog. Load fills the list from the folder and notes which
 * entries match the registry values; ChangesLanguage and Commit then compare the user's choices
 * with those noted indices. Load must therefore come first, and the indices passed in later refer
 * to the lists as it left them.
 */
#include "shell/LanguageChoice.h"

#include <algorithm>
#include <memory>

#include "foundation/AnsiText.h"
#include "foundation/CLanguageItem.h"
#include "foundation/CXRegistry.h"
#include "foundation/OptionsData.h"
#include "platform/Utf8.h"

namespace vellamora {
namespace {

// A missing value reads as empty text, which matches no file name, so the index noted for it stays
// -1.
std::wstring ReadValue(const char* name) {
  CXRegistry registry;
  std::unique_ptr<char[]> value(registry.ReadString(HKEY_CURRENT_USER, kOptionsKey, name));
  return value ? AnsiToWideText(std::string(value.get())) : std::wstring();
}

void WriteValue(const char* name, const std::wstring& text) {
  CXRegistry registry;
  registry.WriteString(HKEY_CURRENT_USER, kOptionsKey, name, WideToAnsiText(text).c_str());
}

}  // namespace

const std::vector<std::wstring>& LanguageChoice::DefaultFileNames() {
  static const std::vector<std::wstring> names = {L"english.xml", L"russian.xml"};
  return names;
}

void LanguageChoice::Load(const std::filesystem::path& folder) {
  entries_.clear();
  failed_.clear();
  initialLanguage_ = -1;
  const std::wstring current = ReadValue("LanguageFile");
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A folder that cannot be read ends the loop through the error code instead of an exception, and
  // the list stays empty.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, "xml") == 0) files.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives the entries the same indices for the same files.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    CLanguageItem language;
    if (!language.LoadLanguageFile(Utf8ToWide(file.string()))) {
      failed_.push_back(Utf8ToWide(file.string()));
      continue;
    }
    const std::wstring fileName = Utf8ToWide(file.filename().string());
    // The index is taken before the entry is added and counts only files that loaded. If a.xml
    // fails and b.xml and c.xml load, a current c.xml gets index 1. The names must match exactly,
    // case included.
    if (fileName == current) initialLanguage_ = static_cast<int>(entries_.size());
    entries_.push_back({language.engcaption, language.outcaption, fileName, language.id});
  }
  const std::wstring defaultFile = ReadValue("DefLanguageFile");
  const auto& names = DefaultFileNames();
  const auto found = std::find(names.begin(), names.end(), defaultFile);
  initialDefault_ = found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// When no entry matched at opening, the initial index is -1 and any valid entry counts as a
// change.
bool LanguageChoice::ChangesLanguage(int language) const {
  return language >= 0 && language < static_cast<int>(entries_.size()) && language != initialLanguage_;
}

// The two choices are handled independently, and an index out of range writes nothing. The result
// speaks only for the current language, so a new default alone returns false.
bool LanguageChoice::Commit(int language, int defaultLanguage, OptionsData* liveOptions) const {
  const bool changed = ChangesLanguage(language);
  if (changed) {
    const std::wstring& file = entries_[static_cast<std::size_t>(language)].fileName;
    WriteValue("LanguageFile", file);
    if (liveOptions) liveOptions->LanguageFile = file;
  }
  const auto& names = DefaultFileNames();
  if (defaultLanguage >= 0 && defaultLanguage < static_cast<int>(names.size()) && defaultLanguage != initialDefault_) {
    WriteValue("DefLanguageFile", names[static_cast<std::size_t>(defaultLanguage)]);
    if (liveOptions) liveOptions->DefLanguageFile = names[static_cast<std::size_t>(defaultLanguage)];
  }
  return changed;
}

}  // namespace vellamora

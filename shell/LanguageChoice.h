#pragma once
// The language choice without its window: the language files offered, the
// entries chosen at opening, and what OK writes. A new current language takes
// effect when the program starts again; a new default one at the next start.
#include <filesystem>
#include <string>
#include <vector>

class OptionsData;

namespace vellamora {

struct LanguageEntry {
  std::wstring caption;      // "engcaption", what the list shows for a language the interface cannot name
  std::wstring description;  // "outcaption"
  std::wstring fileName;
  std::wstring id;  // the root's "id"
};

class LanguageChoice {
 public:
  // The default-language list: file names of its two fixed entries, in order.
  static const std::vector<std::wstring>& DefaultFileNames();

  // Reads the folder's language files (names ending exactly in "xml") and the
  // two registry values. A file that does not load is not offered; its full
  // path goes to the failed list.
  void Load(const std::filesystem::path& languagesFolder);

  const std::vector<LanguageEntry>& Entries() const { return entries_; }
  const std::vector<std::wstring>& FailedFiles() const { return failed_; }
  int InitialLanguage() const { return initialLanguage_; }
  int InitialDefault() const { return initialDefault_; }

  // True when OK with these choices changes the current language (and so asks first).
  bool ChangesLanguage(int language) const;
  // Writes the choices that differ from the opening ones to "LanguageFile" and
  // "DefLanguageFile", and into the live options record, whose next save would
  // otherwise write the old names back. True when the current language changed.
  bool Commit(int language, int defaultLanguage, OptionsData* liveOptions) const;

 private:
  std::vector<LanguageEntry> entries_;
  std::vector<std::wstring> failed_;
  int initialLanguage_ = -1;
  int initialDefault_ = -1;
};

}  // namespace vellamora

#pragma once
// The languages the windows take their texts from: the one the user chose and
// the default one behind it.
//
// SEAM: the application's state is the source once start-up has installed
// it; until then both are null and a window keeps its template's own texts.
class CLanguageItem;

namespace vellamora {

struct DialogLanguages {
  const CLanguageItem* current = nullptr;
  const CLanguageItem* fallback = nullptr;
};

class InterfaceLanguages {
 public:
  virtual ~InterfaceLanguages() = default;
  virtual DialogLanguages Languages() const = 0;
};

// Not owned; null removes the source.
void InstallInterfaceLanguages(const InterfaceLanguages* source);
const InterfaceLanguages* GetInterfaceLanguagesSource();
// The installed source's languages, both null without one.
DialogLanguages GetInterfaceLanguages();

}  // namespace vellamora

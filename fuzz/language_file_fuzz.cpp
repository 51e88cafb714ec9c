// A language file: the XML document, the window texts and the escapes inside.
#include <string>

#include "FuzzHome.h"
#include "foundation/CLanguageItem.h"
#include "foundation/LanguageText.h"
#include "platform/Utf8.h"

// Feeds the same bytes down two paths: straight into the text parsers, and through a file that is
// loaded as XML and queried by id.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  const std::string_view bytes = fuzz::Bytes(data, size);
  const auto file = fuzz::Home().Write("language.xml", bytes);
  const std::wstring text = Utf8ToWide(bytes);
  // Run before the load, so input that is not well-formed XML still reaches these two.
  ParseLanguageLines(text);
  UnescapeLanguageText(text);

  CLanguageItem language;
  if (language.LoadLanguageFile(Utf8ToWide(file.string())) != 1) return 0;
  for (const wchar_t* id : {L"main", L"smtp_errors", L"filtered"}) {
    std::wstring caption;
    if (auto window = language.GetWindowXML(id, &caption)) {
      std::vector<std::wstring> texts;
      language.ParseWindowTexts(*window, texts);
      language.ParseButtonTexts(*window);
    }
    // Outside the if, so both lookups run even for an id with no window.
    language.GetMenuXML(id);
    language.GetToolBarXML(id);
  }
  return 0;
}

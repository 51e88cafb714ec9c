#pragma once
// The check that every text a settings dialog shows is in both language
// files: shared by the tests of the dialogs' values.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "foundation/CLanguageItem.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"
#include "foundation/DialogPageValues.h"

namespace vellamora::test {

// Every text the dialog's buttons, pages and lists take, and the extra text
// numbers its actions use, is a real text of the window section in both
// language files: present, and not a reserved place.
inline void ExpectEveryTextInBothLanguages(const std::wstring& window, std::span<const ControlText> dialogTexts,
                                           const PageTexts& (*pageTexts)(int), int pageCount,
                                           const std::vector<int>& extraTexts) {
  const std::filesystem::path languages = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  for (const char* file : {"russian.xml", "english.xml"}) {
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((languages / file).string())), 1) << file;
    LangWindow texts;
    EXPECT_FALSE(texts.LoadWindowTexts(window, &language, nullptr).empty()) << file;
    auto expectText = [&](int n, int source) {
      if (source == 1) {
        EXPECT_LT(static_cast<std::size_t>(n), language.buttons.size()) << file << " button " << n;
        return;
      }
      const std::wstring text = texts.GetLangText(n);
      EXPECT_NE(text, L"EMPTY") << file << " text " << n;
      EXPECT_NE(text, L"-") << file << " text " << n << " is a reserved place";
    };
    for (const auto& text : dialogTexts) expectText(text.text, text.source);
    for (int page = 0; page < pageCount; ++page) {
      const PageTexts& page_ = pageTexts(page);
      expectText(page_.tabCaption, 0);
      for (const auto& text : page_.controls) expectText(text.text, text.source);
      for (const auto& list : page_.lists)
        for (int n : list.texts) expectText(n, 0);
    }
    for (int n : extraTexts) expectText(n, 0);
  }
}

}  // namespace vellamora::test

#pragma once
// One loaded language file: the texts of every window, the common button
// texts, the menu and toolbar texts, and the file's own description.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/XmlDocumentPtr.h"

class CLanguageItem {
 public:
  CLanguageItem();
  CLanguageItem(const CLanguageItem&) = delete;
  CLanguageItem& operator=(const CLanguageItem&) = delete;

  // 1 loaded, 0 failed. A missing or malformed file is reported
  // (foundation/FailureReports.h), which the user sees as a message box.
  int LoadLanguageFile(const std::wstring& path);

  // The text of the first "window" element with this id, or none; its
  // "caption" (empty without one) goes to *caption.
  std::optional<std::wstring> GetWindowXML(const std::wstring& id, std::wstring* caption) const;
  // The first "menu" / "toolbar" element whose id is this; an empty node when none.
  pugi::xml_node GetMenuXML(const std::wstring& id) const;
  pugi::xml_node GetToolBarXML(const std::wstring& id) const;

  // Replaces the parsed texts with the values of the text's lines. 1.
  int ParseButtonTexts(const std::wstring& text);
  // Replaces the array with the values of the text's lines. 1.
  int ParseWindowTexts(const std::wstring& text, std::vector<std::wstring>& texts) const;

  std::vector<std::wstring> buttons;
  // The values parsed last by ParseButtonTexts, read by windows right after.
  std::vector<std::wstring> parsedTexts;
  std::wstring path;
  std::wstring id;
  std::int32_t version = 0;
  std::wstring engcaption;
  std::wstring outcaption;
  std::wstring helpfile;

 private:
  pugi::xml_node Root() const;
  pugi::xml_node FindChildWithId(const char* elementName, const std::wstring& id) const;

  XmlDocumentPtr document_;
};

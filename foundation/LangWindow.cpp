/*
 * Finds a window's texts by index, trying the current language before the default one.
 * LoadWindowTexts fills both lists and keeps the two language pointers. Window texts are then read
 * from those lists, but button texts come straight from the language objects, which must still
 * exist at that time.
 */
#include "foundation/LangWindow.h"

#include "foundation/CLanguageItem.h"
#include "foundation/LanguageText.h"

std::wstring LangWindow::LoadWindowTexts(const std::wstring& windowId, const CLanguageItem* current,
                                         const CLanguageItem* fallback) {
  current_ = current;
  fallback_ = fallback;
  currentTexts.clear();
  defaultTexts.clear();
  std::wstring currentCaption, defaultCaption;
  auto currentText = current ? current->GetWindowXML(windowId, &currentCaption) : std::nullopt;
  auto defaultText = fallback ? fallback->GetWindowXML(windowId, &defaultCaption) : std::nullopt;
  if (currentText) current->ParseWindowTexts(*currentText, currentTexts);
  if (defaultText) fallback->ParseWindowTexts(*defaultText, defaultTexts);
  // The caption comes from whichever language has the window, so an empty current caption does not
  // fall back.
  return currentText ? currentCaption : defaultCaption;
}

const std::wstring* LangWindow::RawText(int n) const {
  if (n < 0) return nullptr;
  auto index = static_cast<std::size_t>(n);
  // Only the list length decides: with 3 current and 5 default texts, n = 3 takes the default,
  // while an empty current text at n = 1 is still used.
  if (index < currentTexts.size()) return &currentTexts[index];
  if (index < defaultTexts.size()) return &defaultTexts[index];
  return nullptr;
}

std::wstring LangWindow::GetLangText(int n) const {
  const std::wstring* text = RawText(n);
  return text ? vellamora::UnescapeLanguageText(*text) : std::wstring(L"EMPTY");
}

int LangWindow::SetControlLangText(ControlTextTarget& dialog, int controlId, int n, int source) const {
  const std::wstring* text = nullptr;
  if (source == 0) {
    text = RawText(n);
  } else if (source == 1) {
    text = RawButtonText(n);
  }
  // A source other than 0 or 1 also ends here with null and leaves the control alone.
  if (text) dialog.SetControlText(controlId, *text);
  return 1;
}

const std::wstring* LangWindow::RawButtonText(int n) const {
  if (n < 0) return nullptr;
  const auto index = static_cast<std::size_t>(n);
  if (current_ && index < current_->buttons.size()) return &current_->buttons[index];
  if (fallback_ && index < fallback_->buttons.size()) return &fallback_->buttons[index];
  return nullptr;
}

std::wstring LangWindow::GetButtonText(int n) const {
  const std::wstring* text = RawButtonText(n);
  return text ? *text : std::wstring();
}

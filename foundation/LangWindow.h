#pragma once
// The texts of one window from the current language file, with the default
// language file behind it for every text the current one lacks.
#include <string>
#include <vector>

class CLanguageItem;

// The common buttons, by their number in the languages' "buttons" list.
enum CommonButton : int {
  kButtonOk = 0,
  kButtonCancel = 1,
  kButtonApply = 2,
  kButtonBrowse = 3,
  kButtonYes = 4,
  kButtonNo = 5,
  kButtonAbort = 6,
  kButtonRetry = 7,
  kButtonIgnore = 8,
};

// Whatever can have the text of its control set: a dialog of the interface, or a test.
class ControlTextTarget {
 public:
  virtual ~ControlTextTarget() = default;
  virtual void SetControlText(int controlId, const std::wstring& text) = 0;
};

class LangWindow {
 public:
  // Fills both lists from the current language and the default one behind
  // it (either may be missing); returns the caption (the current file's, else
  // the default file's). The two stay known for the common buttons.
  std::wstring LoadWindowTexts(const std::wstring& windowId, const CLanguageItem* current,
                               const CLanguageItem* fallback);

  // Text n with its escapes applied; "EMPTY" when neither file has it.
  std::wstring GetLangText(int n) const;
  // Source 0: the window's text n as written (no escapes); source 1: common
  // button n. Nothing is set when neither language has it. 1.
  int SetControlLangText(ControlTextTarget& dialog, int controlId, int n, int source) const;
  // Common button n as written, the current file's else the default file's;
  // empty when neither has it.
  std::wstring GetButtonText(int n) const;

  std::vector<std::wstring> currentTexts;
  std::vector<std::wstring> defaultTexts;

 private:
  const std::wstring* RawText(int n) const;
  const std::wstring* RawButtonText(int n) const;

  const CLanguageItem* current_ = nullptr;
  const CLanguageItem* fallback_ = nullptr;
};

#pragma once
// The system clipboard as the core sees it: Unicode text in and out. The
// interface installs the real one; without it the clipboard cannot be opened.
#include <cstdint>
#include <string>

namespace vellamora {

class Clipboard {
 public:
  struct Content {
    bool opened = false;   // false: the clipboard could not be opened
    bool hasText = false;  // false: it holds something, but no text
    std::wstring text;
  };
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content; false when it cannot be opened.
  virtual bool SetText(const std::wstring& text) = 0;
  virtual Content GetText() = 0;
};

// Not owned; null removes the clipboard.
void InstallClipboard(Clipboard* clipboard);
Clipboard* GetClipboard();

}  // namespace vellamora

// Puts the text on the clipboard, every character kept: 1, or 0 when the
// clipboard cannot be opened.
std::int32_t CopyTextToClipboard(std::wstring text);
// The clipboard's text. When it holds no text the user is told "The data on
// the clipboard is not text" and the result is empty; a clipboard that cannot
// be opened gives an empty text silently.
std::wstring PasteTextFromClipboard();

#pragma once
// The system clipboard as the core sees it: Unicode text in and out. The
// interface installs the real one; without it the clipboard cannot be opened.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/FoundationError.h"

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

// What a paste finds: the clipboard's text, or why there is none.
struct PastedText {
  std::wstring text;
  // Set when the clipboard holds something that is not text: "The data on the
  // clipboard is not text". A clipboard that cannot be opened, or none, gives
  // an empty text and no failure.
  std::optional<FoundationError> failure;
};
PastedText ReadClipboardText();

}  // namespace vellamora

// Puts the text on the clipboard, every character kept: 1, or 0 when the
// clipboard cannot be opened.
std::int32_t CopyTextToClipboard(std::wstring text);
// PasteTextFromClipboard, which tells the user when the clipboard holds no
// text, belongs to the window layer: foundation/ui/WxClipboard.h.

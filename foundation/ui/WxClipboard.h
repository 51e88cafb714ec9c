#pragma once
// The system clipboard through wx, Unicode text.
#include <string>

#include "foundation/Clipboard.h"

namespace vellamora {

class WxClipboard : public Clipboard {
 public:
  bool SetText(const std::wstring& text) override;
  Content GetText() override;
};

}  // namespace vellamora

// The clipboard's text for a paste command. When the clipboard holds something
// that is not text the user is told so in a box (caption "Vellamora", OK) and
// the result is empty; a clipboard that cannot be opened gives an empty text
// silently.
std::wstring PasteTextFromClipboard();

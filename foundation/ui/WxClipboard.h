#pragma once
// The system clipboard through wx, Unicode text.
#include "foundation/Clipboard.h"

namespace vellamora {

class WxClipboard : public Clipboard {
 public:
  bool SetText(const std::wstring& text) override;
  Content GetText() override;
};

}  // namespace vellamora

#pragma once
// A window whose text shows the progress of a long operation (a download's
// status). The interface sets the text and repaints at once; tests record it.
#include <string>

namespace vellamora {

class StatusWindow {
 public:
  virtual ~StatusWindow() = default;
  virtual void ShowStatusText(const std::wstring& text) = 0;
};

}  // namespace vellamora

#pragma once
// Message boxes of the running program: shown on the interface thread; a
// worker that asks waits there for the user's answer.
#include "foundation/Notifier.h"

namespace vellamora {

class WxNotifier : public Notifier {
 public:
  int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) override;

 protected:
  // Runs on the interface thread; shows the box.
  virtual int ShowOnInterfaceThread(const std::wstring& text, const std::wstring& caption, unsigned flags);
};

// Shows the box here and now; call on the interface thread only.
int ShowMessageBoxNow(const std::wstring& text, const std::wstring& caption, unsigned flags);

}  // namespace vellamora

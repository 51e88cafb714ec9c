#pragma once
// Message boxes of the running program: shown on the interface thread; a
// worker that asks waits there for the user's answer.
#include <memory>

#include "foundation/Notifier.h"

namespace vellamora {

class WxNotifier : public Notifier {
 public:
  WxNotifier();
  ~WxNotifier() override;
  int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
  // The interface thread serves no more boxes: every worker waiting for an
  // answer, and every later one, gets Cancel at once.
  void ReleaseWaitingWorkers();

 protected:
  // Runs on the interface thread; shows the box.
  virtual int ShowOnInterfaceThread(const std::wstring& text, const std::wstring& caption, unsigned flags);

 private:
  struct Waiting;
  std::shared_ptr<Waiting> waiting_;
};

// Shows the box here and now; call on the interface thread only.
int ShowMessageBoxNow(const std::wstring& text, const std::wstring& caption, unsigned flags);

}  // namespace vellamora

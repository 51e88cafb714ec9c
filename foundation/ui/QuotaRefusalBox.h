#pragma once
// The box that tells the user an operation's memory quota refused a request.
// It needs no toolkit of its own (the Notifier shows the box), so the
// headless tests' home installs it as the program does.
#include "foundation/MemoryManager.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"

namespace vellamora {

// Shows the refusal's text as an error box captioned "Ошибка" with an OK
// button. The reporter the program installs for the memory manager.
inline void ShowQuotaRefusalBox(const QuotaRefusal& refusal) {
  if (!refusal.text) return;
  GetNotifier().ShowMessage(refusal.text, L"Ошибка", kIconError);
}

}  // namespace vellamora

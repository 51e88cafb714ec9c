/*
 * Passes a memory quota refusal's text to the Notifier; a refusal without text shows nothing.
 */
#include "foundation/ui/QuotaRefusalBox.h"

#include "foundation/Notifier.h"
#include "foundation/Services.h"

namespace vellamora {

void ShowQuotaRefusalBox(const QuotaRefusal& refusal) {
  if (!refusal.text) return;
  GetNotifier().ShowMessage(refusal.text, L"Ошибка", kIconError);
}

}  // namespace vellamora

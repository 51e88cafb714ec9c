#pragma once
// The box that tells the user an operation's memory quota refused a request.
#include "foundation/MemoryManager.h"

namespace vellamora {

// Shows the refusal's text as an error box captioned "Ошибка" with an OK
// button. The reporter the program installs for the memory manager.
void ShowQuotaRefusalBox(const QuotaRefusal& refusal);

}  // namespace vellamora

/*
 * Pushes and pops an allocation mode for the calling thread, so both calls belong on the same
 * thread; only pushes that succeed are counted.
 */
#include "shell/MenuAllocationBracket.h"

#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"

namespace vellamora {

void MenuAllocationBracket::MenuOpened() {
  if (PushThreadAllocationMode(ProcessAllocationModes(), CurrentThreadId(), kMenuKind, nullptr)) ++open_;
}

void MenuAllocationBracket::MenuClosed() {
  if (open_ == 0) return;
  --open_;
  PopThreadAllocationMode(ProcessAllocationModes(), CurrentThreadId());
}

}  // namespace vellamora

#pragma once
// While a menu is open the interface thread allocates from the C run-time
// heap (kind 0), whatever kind it had pushed before; the kind it had comes
// back when the menu closes. Each opening pushes once and each closing pops
// only what an opening pushed, so an unmatched closing changes nothing.
#include <cstdint>

#include "foundation/ThreadAllocationModes.h"

namespace vellamora {

class MenuAllocationBracket {
 public:
  static constexpr AllocationKind kMenuKind = kRunTimeHeapKind;
  void MenuOpened();
  void MenuClosed();
  int OpenMenus() const { return open_; }

 private:
  int open_ = 0;
};

}  // namespace vellamora

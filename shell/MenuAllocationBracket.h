#pragma once
// While a menu is open the interface thread allocates from the C run-time
// heap (kind 0), whatever kind it had pushed before; the kind it had comes
// back when the menu closes. Each opening pushes once and each closing pops
// only what an opening pushed, so an unmatched closing changes nothing.
#include <cstdint>

namespace vellamora {

class MenuAllocationBracket {
 public:
  static constexpr std::int32_t kMenuKind = 0;
  void MenuOpened();
  void MenuClosed();
  int OpenMenus() const { return open_; }

 private:
  int open_ = 0;
};

}  // namespace vellamora

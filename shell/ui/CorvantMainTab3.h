#pragma once
// The filtering tab of the main window (page 2 of its page switcher).
#include "shell/ui/MainTabPage.h"

class CorvantMainTab3 : public MainTabPage {
 public:
  CorvantMainTab3() : MainTabPage(259) {}
};

#pragma once
// The receiving tab of the main window (page 1 of its page switcher).
#include "shell/ui/MainTabPage.h"

class CorvantMainTab2 : public MainTabPage {
 public:
  CorvantMainTab2() : MainTabPage(108) {}
};

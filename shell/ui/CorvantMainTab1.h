#pragma once
// The sending tab of the main window (page 0 of its page switcher).
#include "shell/ui/MainTabPage.h"

class CorvantMainTab1 : public MainTabPage {
 public:
  CorvantMainTab1() : MainTabPage(107) {}
};

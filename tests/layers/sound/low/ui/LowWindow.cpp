#include "low/ui/LowWindow.h"
#include "low/Low.h"
int LowWindow() { return Low() + 10; }

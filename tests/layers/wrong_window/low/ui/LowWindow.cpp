#include "low/ui/LowWindow.h"
#include "high/ui/HighWindow.h"
#include "low/Low.h"
int LowWindow() { return Low() + 10; }

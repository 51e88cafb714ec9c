#include "high/ui/HighWindow.h"
#include "high/High.h"
#include "low/Low.h"
#include "low/ui/LowWindow.h"
int HighWindow() { return High() + Low() + LowWindow(); }

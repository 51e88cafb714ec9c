#include "high/High.h"
int High() { return 2; }

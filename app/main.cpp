// The vellamora executable: the application object runs the whole program.
#include "shell/ui/CCorvantApp.h"

wxIMPLEMENT_APP(CCorvantApp);

#pragma once
// The main window's project wizard command (Ctrl+W): the wizard runs over the
// open project and, after Finish, the project and the sending tab take what
// was gathered in the steps the user chose.
#include "project/ProjectWizardSteps.h"

class CCorvantDlg;

namespace vellamora {

// The wizard's ending code (kWizardFinish or kWizardCancel).
int RunProjectWizard(CCorvantDlg& window);

// Finish: the steps taken go into the open project; the settings dialog follows when asked for.
void ApplyProjectWizard(CCorvantDlg& window, const ProjectWizardResults& results);

}  // namespace vellamora

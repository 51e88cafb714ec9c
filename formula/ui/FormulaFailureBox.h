#pragma once
// The box that tells the user a formula failed: the failure's text under the
// formula error caption of the interface language, with an OK button and the
// error icon. It needs no toolkit of its own (the Notifier shows the box),
// so the headless tests' home installs it as the program does.
#include <string>

#include "formula/FormulaFailureReports.h"
#include "foundation/Notifier.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"

namespace vellamora {

class FormulaFailureBox final : public FormulaFailureReporter {
 public:
  void Report(const std::wstring& text) override {
    GetNotifier().ShowMessage(text, GetProgramText(ProgramText::kFormulaErrorCaption), kBoxOk | kIconError);
  }
};

}  // namespace vellamora

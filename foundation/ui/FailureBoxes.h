#pragma once
// The boxes that tell the user of the helper library's failures
// (foundation/FailureReports.h), with the captions, icons and buttons the
// program has always shown them with. They are shown through the Notifier
// alone, so a headless run installs this same reporter over its own notifier.
#include "foundation/FailureReports.h"
#include "foundation/Notifier.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"

namespace vellamora {

class FailureBoxes : public FailureReporter {
 public:
  void ReportFileFailure(const FileFailure& failure) override {
    GetNotifier().ShowMessage(failure.text, FileErrorCaption(), kBoxOk | kIconError);
  }
  void ReportSettingsFailure(const SettingsFailure& failure) override {
    GetNotifier().ShowMessage(failure.text, GetProgramText(ProgramText::kSettingsErrorCaption), kBoxOk | kIconError);
  }
  void ReportLanguageFileFailure(const LanguageFileFailure& failure) override {
    GetNotifier().ShowMessage(failure.text,
                              failure.kind == LanguageFileFailure::Kind::kNotXml ? L"Error loading XML: loading error"
                                                                                 : L"Vellamora: XML loading error",
                              kIconError);
  }
};

}  // namespace vellamora

#pragma once
// The boxes that tell the user a database, a workbook, a page or a file
// failed them, one caption and set of buttons per kind of failure. They need
// no toolkit of their own (the Notifier shows the box), so the headless
// tests' home installs them as the program does.
#include <string>

#include "datasource/DataSourceFailureReports.h"
#include "datasource/DbErrorReports.h"
#include "foundation/Notifier.h"
#include "foundation/ProgramTexts.h"
#include "foundation/ui/FailureBoxes.h"
#include "foundation/ui/QuotaRefusalBox.h"
#include "formula/ui/FormulaFailureBox.h"
#include "foundation/Services.h"
#include "project/ui/ProjectFailureBox.h"

namespace vellamora {

class DataSourceFailureBoxes final : public DataSourceFailureReporter {
 public:
  void Report(const DataSourceFailure& failure) override {
    switch (failure.kind) {
      case DataSourceFailureKind::kDatabase:
        GetNotifier().ShowMessage(failure.text, kDatabaseErrorCaption, kBoxOk | kIconError);
        return;
      case DataSourceFailureKind::kDatabaseDetails:
        GetNotifier().ShowMessage(failure.text, L"Vellamora", kBoxOk);
        return;
      case DataSourceFailureKind::kOpeningFile:
        GetNotifier().ShowMessage(failure.text, L"Error Opening file", kBoxOk | kIconError);
        return;
      case DataSourceFailureKind::kFile:
        GetNotifier().ShowMessage(failure.text, FileErrorCaption(), kBoxOk | kIconError);
        return;
    }
  }
};

// The boxes of the memory manager's refusals and of the helper library's,
// the formula's, the project's and the data source's failures, installed as
// their reporters for the rest of the process: the program's start-up and
// the tests' home call it.
inline void InstallFailureBoxes() {
  static FailureBoxes helpers;
  static FormulaFailureBox formula;
  static ProjectFailureBox project;
  static DataSourceFailureBoxes dataSource;
  InstallQuotaRefusalReporter(&ShowQuotaRefusalBox);
  InstallFailureReporter(&helpers);
  InstallFormulaFailureReporter(&formula);
  InstallProjectFailureReporter(&project);
  InstallDataSourceFailureReporter(&dataSource);
}

}  // namespace vellamora

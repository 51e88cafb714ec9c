#pragma once
// Where the data-source layer's failures go when the function that met them
// answers only with its result (1 or 0, an empty list, false): a value, the
// user's words and what failed, handed to the reporter the window layer
// installs, which tells the user (datasource/ui/DataSourceFailureBoxes.h).
// The layer shows nothing itself; with no reporter installed the failure
// goes no further.
#include <string>

namespace vellamora {

enum class DataSourceFailureKind {
  kDatabase,         // a database call, a workbook statement or a workbook refused; a sheet too large to read
  kDatabaseDetails,  // the code, meaning, source and description of a failed database call
  kOpeningFile,      // a page whose tables cannot be read; a sheet too large to write out
  kFile,             // a file or page not read or fetched, a table not written
};

struct DataSourceFailure {
  DataSourceFailureKind kind = DataSourceFailureKind::kDatabase;
  std::wstring text;
};

class DataSourceFailureReporter {
 public:
  virtual ~DataSourceFailureReporter() = default;
  // Called on the thread that met the failure.
  virtual void Report(const DataSourceFailure& failure) = 0;
};

// Not owned; null removes the reporter.
void InstallDataSourceFailureReporter(DataSourceFailureReporter* reporter);
DataSourceFailureReporter* GetDataSourceFailureReporter();
// Hands the failure to the installed reporter, if any.
void ReportDataSourceFailure(DataSourceFailureKind kind, const std::wstring& text);

}  // namespace vellamora

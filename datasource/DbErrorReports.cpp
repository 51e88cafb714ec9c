/*
 * Formats a failed ODBC call as text and passes it to the data source failure reporter. The two
 * box texts draw on the first diagnostic record alone and fall back to the result code for the
 * number when there is no record; CollectAdoErrors goes through all the records.
 */
#include "datasource/DbErrorReports.h"

#include "datasource/DataSourceFailureReports.h"

using vellamora::OdbcFailure;

namespace {

std::wstring Description(const OdbcFailure& error) {
  return error.records.empty() ? std::wstring() : error.records.front().text;
}

// With no record the call's result code stands in for the native error, so SQL_INVALID_HANDLE
// gives "-2".
std::wstring Number(const OdbcFailure& error) {
  return std::to_wstring(error.records.empty() ? static_cast<int>(error.code) : error.records.front().nativeError);
}

}  // namespace

std::wstring OdbcResultText(SQLRETURN code) {
  switch (code) {
    case SQL_ERROR: return L"SQL_ERROR: the call failed";
    case SQL_INVALID_HANDLE: return L"SQL_INVALID_HANDLE: the call was given no valid handle";
    case SQL_NEED_DATA: return L"SQL_NEED_DATA: the statement waits for parameter data";
    case SQL_STILL_EXECUTING: return L"SQL_STILL_EXECUTING: the statement is still running";
    // Other codes appear by number, such as "ODBC result 100" for SQL_NO_DATA.
    default: return L"ODBC result " + std::to_wstring(code);
  }
}

// The driver's text appears twice, after the leading text and on the Description line. With no
// record both are empty and the System Error line holds only its ";".
std::wstring DatabaseErrorText(const OdbcFailure& error, const std::wstring& leading) {
  const std::wstring description = Description(error);
  std::wstring text = leading;
  text += description + L"\r\n";
  text += L"System Error: ";
  if (!error.records.empty()) text += L"SQLSTATE " + error.records.front().sqlState;
  text += L";\r\n";
  text += L"Description: " + description + L";\r\n";
  text += L"Number: " + Number(error) + L";\r\n";
  text += L"Source: " + error.source + L";\r\n";
  text += L"Error message: " + OdbcResultText(error.code) + L";\r\n";
  text += L"\r\n\r\n";
  return text;
}

void ShowDatabaseError(const OdbcFailure& error, const std::wstring& leading) {
  vellamora::ReportDataSourceFailure(vellamora::DataSourceFailureKind::kDatabase, DatabaseErrorText(error, leading));
}

// Lines here are parted by a bare line feed, unlike the CR LF of DatabaseErrorText.
std::wstring DatabaseErrorDetailsText(const OdbcFailure& error) {
  return L"Errors: \nCode = " + Number(error) + L"\nCode meaning = " + OdbcResultText(error.code) + L"\nSource =  " +
         error.source + L"\nDescription =  " + Description(error);
}

void ShowDatabaseErrorDetails(const OdbcFailure& error) {
  vellamora::ReportDataSourceFailure(vellamora::DataSourceFailureKind::kDatabaseDetails,
                                     DatabaseErrorDetailsText(error));
}

// A failure without records gives an empty vector; the result code is not used in its place.
std::vector<std::wstring> CollectAdoErrors(const OdbcFailure& error) {
  std::vector<std::wstring> lines;
  for (const auto& record : error.records) {
    lines.push_back(L"Number = " + std::to_wstring(record.nativeError) + L";SQLSTATE = " + record.sqlState +
                    L";Description = " + record.text);
  }
  return lines;
}

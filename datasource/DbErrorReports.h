#pragma once
// How the database layer reports a failed call: the texts of the database
// error and of its details, handed as failures to the layer's reporter
// (datasource/DataSourceFailureReports.h), whose boxes the window layer
// shows. Texts carry the driver's own words; the password of the connection
// never reaches them.
#include <string>
#include <vector>

#include "datasource/OdbcEnvironment.h"

// The caption of the box that shows a database failure.
inline constexpr wchar_t kDatabaseErrorCaption[] = L"Vellamora Database Error";

// The text of the database error box: the leading text, the driver's text,
// then SQLSTATE, description, native number, source and the call's result,
// each on a line of its own ending in ";".
std::wstring DatabaseErrorText(const vellamora::OdbcFailure& error, const std::wstring& leading);
// Reports that text as a database failure.
void ShowDatabaseError(const vellamora::OdbcFailure& error, const std::wstring& leading);
// "Errors: " then code, meaning, source and description on lines of their own.
std::wstring DatabaseErrorDetailsText(const vellamora::OdbcFailure& error);
// Reports that text as the details of a database failure.
void ShowDatabaseErrorDetails(const vellamora::OdbcFailure& error);
// One line per diagnostic record ("Number = ...;SQLSTATE = ...;Description = ...").
// Kept nowhere, neither logged nor shown.
std::vector<std::wstring> CollectAdoErrors(const vellamora::OdbcFailure& error);
// The result code of an ODBC call as words.
std::wstring OdbcResultText(SQLRETURN code);

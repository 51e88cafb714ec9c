#pragma once
// The two message boxes through which the database layer reports a failed
// call: the database error box and the detail box. Texts carry the driver's
// own words; the password of the connection never reaches them.
#include <string>
#include <vector>

#include "datasource/OdbcEnvironment.h"

inline constexpr wchar_t kDatabaseErrorCaption[] = L"Vellamora Database Error";

// The text of the database error box: the leading text, the driver's text,
// then SQLSTATE, description, native number, source and the call's result,
// each on a line of its own ending in ";".
std::wstring DatabaseErrorText(const vellamora::OdbcFailure& error, const std::wstring& leading);
void ShowDatabaseError(const vellamora::OdbcFailure& error, const std::wstring& leading);
// "Errors: " then code, meaning, source and description on lines of their own.
std::wstring DatabaseErrorDetailsText(const vellamora::OdbcFailure& error);
void ShowDatabaseErrorDetails(const vellamora::OdbcFailure& error);
// One line per diagnostic record ("Number = ...;SQLSTATE = ...;Description = ...").
// Kept nowhere, neither logged nor shown.
std::vector<std::wstring> CollectAdoErrors(const vellamora::OdbcFailure& error);
// The result code of an ODBC call as words.
std::wstring OdbcResultText(SQLRETURN code);

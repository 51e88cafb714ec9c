#pragma once
// The word lists of the highlighting languages, each word followed by ";".
namespace vellamora::word_lists {

extern const wchar_t* const kCKeywords;
extern const wchar_t* const kCppKeywords;
extern const wchar_t* const kHtmlKeywords;
extern const wchar_t* const kJScriptKeywords;
extern const wchar_t* const kTsqlKeywords;
extern const wchar_t* const kTsqlConstants;
extern const wchar_t* const kScriptKeywords;
// The constants of C++, JScript and the script language.
extern const wchar_t* const kTrueFalseNullUpper;
extern const wchar_t* const kTrueFalseNullLower;

}  // namespace vellamora::word_lists

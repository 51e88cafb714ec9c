#pragma once
// What the file-creation dialog does to its texts: the output path made from
// a chosen folder, and a rule field put into the template.
#include <cstddef>
#include <string>

namespace vellamora {

// Texts of the window section "createfiles".
inline constexpr int kCreateFilesPathLabelText = 0;
inline constexpr int kCreateFilesRulesText = 1;
inline constexpr int kCreateFilesDeleteOldText = 2;
inline constexpr int kCreateFilesTemplateLabelText = 3;

// The folder followed by the separator and "file*.dat": each "*" becomes the
// message's number when the filtering job writes the file.
std::wstring OutputPatternInFolder(const std::wstring& folder);

// The template with "{%#" name "%}" put in at the position (clamped to the text).
std::wstring InsertRuleField(const std::wstring& text, std::size_t position, const std::wstring& ruleName);

}  // namespace vellamora

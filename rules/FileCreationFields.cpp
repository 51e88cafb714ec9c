/*
 * Builds the two texts by plain string joining, leaving the arguments unchanged.
 */
#include "rules/FileCreationFields.h"

#include <algorithm>

namespace vellamora {

std::wstring OutputPatternInFolder(const std::wstring& folder) {
  std::wstring path = folder;
  if (path.empty() || path.back() != L'/') path += L'/';
  return path + L"file*.dat";
}

std::wstring InsertRuleField(const std::wstring& text, std::size_t position, const std::wstring& ruleName) {
  std::wstring result = text;
  // Without the clamp, a position past the end would make insert throw.
  result.insert(std::min(position, result.size()), L"{%#" + ruleName + L"%}");
  return result;
}

}  // namespace vellamora

#include "shell/ListCommandSteps.h"

#include <algorithm>
#include <cwctype>

namespace vellamora {

int GoToRowTarget(const std::vector<std::wstring>& emailCells, int row, const std::wstring& text, bool addressedOnly) {
  int counted = 0;
  for (std::size_t i = 0; i < emailCells.size(); ++i) {
    const std::wstring& address = emailCells[i];
    if (!text.empty() && address == text) return static_cast<int>(i);
    if (addressedOnly && address.empty()) continue;
    if (++counted == row) return static_cast<int>(i);
  }
  return -1;
}

int GoToRowCount(const std::vector<std::wstring>& emailCells, bool addressedOnly) {
  if (!addressedOnly) return static_cast<int>(emailCells.size());
  return static_cast<int>(std::count_if(emailCells.begin(), emailCells.end(),
                                        [](const std::wstring& address) { return !address.empty(); }));
}

long SelectionAfterDelete(long deleted, long remaining) {
  if (remaining <= 0) return -1;
  return std::clamp(deleted - 1, 0L, remaining - 1);
}

bool IsHtmlMessageFile(const std::wstring& path) {
  const std::size_t point = path.rfind(L'.');
  if (point == std::wstring::npos) return false;
  std::wstring extension = path.substr(point + 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L"htm" || extension == L"html";
}

}  // namespace vellamora

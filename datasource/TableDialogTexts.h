#pragma once
// Entry 20 of the inter-thread queue: the texts of the table dialog's grid,
// copied when its OK was pressed, so they stay readable after its window has
// gone; the main window takes them at its next command.
#include <cstdint>
#include <string>
#include <vector>

namespace vellamora {

inline constexpr std::int32_t kTableDialogTextsMessage = 20;

struct TableDialogTexts {
  std::vector<std::vector<std::wstring>> rows;
};
void PostTableDialogTexts(TableDialogTexts texts);
// The texts when an entry 20 was queued (taking it and its payload).
bool TakeTableDialogTexts(TableDialogTexts& texts);

}  // namespace vellamora

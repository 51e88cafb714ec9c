#pragma once
// The File menu's list of recent projects (recents.lst, oldest first): its
// bound and the items of its submenu. The bound is applied here alone.
#include <cstddef>
#include <string>
#include <vector>

namespace vellamora {

// The File menu serves this many recent projects (commands 34000 to 34011).
inline constexpr std::size_t kMaxRecentProjects = 12;

// Keeps the newest entries the menu serves, dropping the oldest past the bound.
void KeepNewestRecentProjects(std::vector<std::wstring>& recentProjects);

// The items of the recent-project submenu: command and text. An empty list
// leaves the single placeholder item (command 34000) with its text as it is.
struct RecentMenuItem {
  int command;
  std::wstring text;
};
std::vector<RecentMenuItem> RecentMenuItems(std::vector<std::wstring> recentProjects);

}  // namespace vellamora

#pragma once
// The File menu's list of recent projects: its bound, its order and the items
// of its submenu. The list, like recents.lst, holds the oldest entry first and
// the newest last, so that the file reads the same everywhere; the menu shows
// the newest first. The bound is applied here alone.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellamora {

// The File menu serves this many recent projects (commands 34000 to 34011).
inline constexpr std::size_t kMaxRecentProjects = 12;

// Keeps the newest entries the menu serves, dropping the oldest past the bound.
void KeepNewestRecentProjects(std::vector<std::wstring>& recentProjects);

// Makes the path the newest entry: one already listed moves there (the same
// text, letter case and all), another is added; the oldest past the bound go.
void MakeNewestRecentProject(std::vector<std::wstring>& recentProjects, const std::wstring& path);

// The items of the recent-project submenu, the newest first: command and
// text. An empty list leaves the single placeholder item (command 34000)
// with its text as it is.
struct RecentMenuItem {
  int command;
  std::wstring text;
};
std::vector<RecentMenuItem> RecentMenuItems(std::vector<std::wstring> recentProjects);

// The path the submenu's item at this position names; none past the list's end.
std::optional<std::wstring> RecentProjectOfMenuItem(const std::vector<std::wstring>& recentProjects, int position);

}  // namespace vellamora

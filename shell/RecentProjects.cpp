/*
 * Keeps a list of recent projects bounded, stored oldest first and shown newest first. The menu
 * items and the lookup by position both count from the list's end, so they agree as long as the
 * list is unchanged between them.
 */
#include "shell/RecentProjects.h"

#include <algorithm>
#include <utility>

#include "shell/MenuCommandIds.h"

namespace vellamora {

void KeepNewestRecentProjects(std::vector<std::wstring>& recentProjects) {
  if (recentProjects.size() > kMaxRecentProjects)
    recentProjects.erase(recentProjects.begin(),
                         recentProjects.end() - static_cast<std::ptrdiff_t>(kMaxRecentProjects));
}

void MakeNewestRecentProject(std::vector<std::wstring>& recentProjects, const std::wstring& path) {
  // Removing the old entry before adding the path keeps it listed once, and a full list loses no
  // other entry when a listed project is reopened.
  recentProjects.erase(std::remove(recentProjects.begin(), recentProjects.end(), path), recentProjects.end());
  recentProjects.push_back(path);
  KeepNewestRecentProjects(recentProjects);
}

std::vector<RecentMenuItem> RecentMenuItems(std::vector<std::wstring> recentProjects) {
  KeepNewestRecentProjects(recentProjects);
  std::vector<RecentMenuItem> items;
  int command = kCmdRecentFirst;
  for (auto entry = recentProjects.rbegin(); entry != recentProjects.rend(); ++entry)
    items.push_back({command++, std::move(*entry)});
  return items;
}

std::optional<std::wstring> RecentProjectOfMenuItem(const std::vector<std::wstring>& recentProjects, int position) {
  const std::size_t shown = std::min(recentProjects.size(), kMaxRecentProjects);
  if (position < 0 || static_cast<std::size_t>(position) >= shown) return std::nullopt;
  // With 14 entries, position 0 gives index 13 and position 11 gives index 2; position 12 gives
  // none.
  return recentProjects[recentProjects.size() - 1 - static_cast<std::size_t>(position)];
}

}  // namespace vellamora

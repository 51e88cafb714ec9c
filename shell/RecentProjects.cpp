#include "shell/RecentProjects.h"

#include <utility>

#include "shell/MenuCommandIds.h"

namespace vellamora {

void KeepNewestRecentProjects(std::vector<std::wstring>& recentProjects) {
  if (recentProjects.size() > kMaxRecentProjects)
    recentProjects.erase(recentProjects.begin(),
                         recentProjects.end() - static_cast<std::ptrdiff_t>(kMaxRecentProjects));
}

std::vector<RecentMenuItem> RecentMenuItems(std::vector<std::wstring> recentProjects) {
  KeepNewestRecentProjects(recentProjects);
  std::vector<RecentMenuItem> items;
  for (std::size_t i = 0; i < recentProjects.size(); ++i)
    items.push_back({kCmdRecentFirst + static_cast<int>(i), std::move(recentProjects[i])});
  return items;
}

}  // namespace vellamora

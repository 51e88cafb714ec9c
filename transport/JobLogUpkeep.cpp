#include "transport/JobLogUpkeep.h"

#include "foundation/Services.h"
#include "foundation/OptionsData.h"
#include "transport/JobLogs.h"

namespace {
constexpr std::uint64_t kQuietMilliseconds = 5000;
}  // namespace

bool JobLogUpkeep::Run(const OptionsData& options) {
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = vellamora::GetClock().SteadyMilliseconds();
    // The first job of a run trims too: a program started for one job at a
    // time must still keep its limits.
    if (lastRun_ && now - *lastRun_ < kQuietMilliseconds) return false;
    lastRun_ = now;
  }
  TrimJobLogs(JobLogsFolder(options), options.MaxLogInMegs, options.MaxLogInFiles);
  return true;
}

JobLogUpkeep& JobLogUpkeep::Shared() {
  static JobLogUpkeep upkeep;
  return upkeep;
}

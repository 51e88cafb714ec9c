#pragma once
// When the upkeep of the logs folder runs: at the start of every job, but not
// again within 5 seconds of its last run.
#include <cstdint>
#include <mutex>
#include <optional>

class OptionsData;

class JobLogUpkeep {
 public:
  // Trims the logs folder when it is time; true when it did.
  bool Run(const OptionsData& options);

  // The one the jobs of this process share.
  static JobLogUpkeep& Shared();

 private:
  std::mutex mutex_;
  std::optional<std::uint64_t> lastRun_;
};

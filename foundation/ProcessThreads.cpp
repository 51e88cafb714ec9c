/*
 * Counts the entries of the process's task folder under /proc, where Linux keeps one per thread;
 * an error ends the count.
 */
#include "foundation/ProcessThreads.h"

#include <filesystem>
#include <string>
#include <system_error>

std::int32_t CountProcessThreads(std::uint32_t processId) {
  std::error_code error;
  std::int32_t count = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(processId) + "/task";
  for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

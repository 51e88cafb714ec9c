#pragma once
// What a test reads of its own process's memory: the lines of
// /proc/self/status in bytes, and whether memory figures measure the program
// at all (under the sanitizers freed memory is held back and shadowed, and
// their heap stops the process on a request it cannot serve).
#include <cstdint>
#include <fstream>
#include <string>

namespace vellamora::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif
#else
inline constexpr bool kUnderSanitizers = false;
#endif

// A line of /proc/self/status in bytes ("VmSize", "VmRSS", "VmHWM"); 0 when there is none.
inline std::uint64_t ProcessStatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  return 0;
}

// Starts the peak resident memory (VmHWM) afresh from what the process holds now.
inline void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace vellamora::test

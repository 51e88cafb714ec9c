#pragma once
// Read-only access to the parts of a zip package (.xlsx), each part read
// whole with a bound on its inflated size, so that a small archive that
// inflates to gigabytes is refused instead of filling memory.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

typedef struct zip zip_t;

namespace vellamora {

class ZipArchive {
 public:
  ZipArchive() = default;
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // False with the reason when the file is missing or no zip archive.
  bool Open(const std::filesystem::path& path, std::string& error);
  void Close();
  bool IsOpen() const { return archive_ != nullptr; }
  bool HasEntry(const std::string& name) const;
  // The inflated bytes of the entry. False with the reason when it is
  // missing, damaged, larger than maxBytes or inflates far more than text does.
  bool ReadEntry(const std::string& name, std::string& bytes, std::string& error,
                 std::uint64_t maxBytes = kDefaultMaxBytes) const;

  static constexpr std::uint64_t kDefaultMaxBytes = 512ull << 20;
  // Inflated bytes allowed per stored byte, beyond a small allowance:
  // spreadsheet XML shrinks some tens of times, a bomb a thousand.
  static constexpr std::uint64_t kMaxInflationRatio = 250;
  static constexpr std::uint64_t kInflationAllowance = 4ull << 20;

 private:
  zip_t* archive_ = nullptr;
};

// Writes a new zip package of the parts (name, bytes), deflated, replacing
// the file; false with the reason when it cannot be written.
bool WriteZipArchive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& parts,
                     std::string& error);

}  // namespace vellamora

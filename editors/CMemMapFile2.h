#pragma once
// A read-only view of a window of bytes of one file. The bytes are read with
// pread into a buffer the view owns instead of being mapped: a mapped page of
// a file that another program shortens raises SIGBUS, a read only comes back
// short. The open descriptor keeps showing the same file when it is replaced.
#include <cstdint>
#include <string>
#include <vector>

namespace vellamora {

class CMemMapFile2 {
 public:
  CMemMapFile2();
  ~CMemMapFile2();
  CMemMapFile2(const CMemMapFile2&) = delete;
  CMemMapFile2& operator=(const CMemMapFile2&) = delete;

  // Opens the file and places the first view; false leaves everything closed.
  bool Open(const std::string& path, std::int64_t viewOffset, std::uint32_t viewSize);
  // A view at offset (aligned down) of at most length bytes, or null.
  const std::uint8_t* MoveView(std::int64_t offset, std::uint32_t length);
  const std::uint8_t* Lock();
  bool Unlock();
  void Close();

  static std::string MakeMappingName(const std::string& path);

  const std::uint8_t* View() const { return viewValid_ ? buffer_.data() : nullptr; }
  int FileHandle() const { return fd_; }
  std::uint32_t ViewLength() const { return viewLength_; }
  std::int64_t ViewOffset() const { return viewOffset_; }
  std::int64_t FileSize() const { return fileSize_; }
  std::uint32_t Granularity() const { return granularity_; }
  bool IsLocked() const { return locked_; }
  const std::string& MappingName() const { return mappingName_; }

 private:
  // Reads the view; a file that shrank since the last look cuts the view and
  // the size; false when nothing is left at that offset.
  bool ReadView(std::int64_t offset, std::uint32_t length);

  std::int64_t fileSize_ = 0;
  std::int64_t viewOffset_ = 0;
  std::uint32_t granularity_;
  int fd_ = -1;
  std::string mappingName_;
  bool locked_ = false;
  bool viewValid_ = false;
  std::uint32_t viewLength_ = 0;
  std::uint32_t viewSize_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace vellamora

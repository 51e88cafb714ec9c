#pragma once
// The file viewer's window over a file: a fixed-size run of bytes that moves
// along the file as the view scrolls, with conversions between addresses in
// the window and byte positions in the file (-1 / null: not in the window).
#include <cstdint>
#include <string>

#include "editors/CMemMapFile2.h"

namespace vellamora {

class MappedFileWindow {
 public:
  MappedFileWindow();
  ~MappedFileWindow();
  MappedFileWindow(const MappedFileWindow&) = delete;
  MappedFileWindow& operator=(const MappedFileWindow&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool MoveTo(std::int64_t position);
  bool MoveToEnd();

  const std::uint8_t* DataStart() const;
  const std::uint8_t* DataEnd() const;
  std::int64_t PositionOf(const std::uint8_t* address) const;
  const std::uint8_t* PointerAt(std::int64_t position) const;
  bool Contains(std::int64_t position) const;
  bool StartsAtFileStart() const { return offset_ == 0; }
  bool EndsAtFileEnd() const { return offset_ + length_ == fileSize_; }

  const std::string& Path() const { return path_; }
  std::int64_t FileSize() const { return fileSize_; }
  std::int64_t Offset() const { return offset_; }
  std::uint32_t Length() const { return length_; }
  std::uint32_t WindowSize() const { return windowSize_; }
  std::int32_t Skip() const { return skip_; }
  void SetSkip(std::int32_t skip) { skip_ = skip; }
  bool IsOpen() const { return data_ != nullptr; }

 private:
  void TakeView();
  void Forget();

  std::string path_;
  CMemMapFile2 file_;
  std::uint32_t windowSize_;
  std::int32_t skip_ = 0;
  const std::uint8_t* data_ = nullptr;
  std::uint32_t length_ = 0;
  std::int64_t offset_ = 0;
  std::int64_t fileSize_ = 0;
};

}  // namespace vellamora

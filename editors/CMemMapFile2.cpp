/*
 * Keeps one window of a regular file in memory and moves it on request. Open takes the descriptor
 * and size, MoveView aligns and trims the window asked for, and both leave the reading to
 * ReadView, which sets offset, length and validity together once bytes have arrived. MoveView
 * gives null until Open has succeeded. A later MoveView, Open or Close may free or rewrite the
 * buffer, so pointers from View, Lock or MoveView must not be used past such a call.
 */
#include "editors/CMemMapFile2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace vellamora {

namespace {
// The step views move by; fixed rather than the page size so that windows
// stay large enough for long lines on every machine.
constexpr std::uint32_t kAllocationGranularity = 65536;

std::int64_t CurrentSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}
}  // namespace

CMemMapFile2::CMemMapFile2() : granularity_(kAllocationGranularity) {}

CMemMapFile2::~CMemMapFile2() { Close(); }

bool CMemMapFile2::Open(const std::string& path, std::int64_t viewOffset, std::uint32_t viewSize) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || viewSize == 0) {
    Close();
    return false;
  }
  fileSize_ = st.st_size;
  viewSize_ = viewSize;
  mappingName_ = MakeMappingName(path);
  std::int64_t offset = 0;
  std::int64_t length = std::min<std::int64_t>(fileSize_, viewSize);
  if (viewOffset > 0) {
    // Clamping to the last byte before aligning keeps the start inside the file. With 100000
    // bytes, a viewOffset of 70000 and a viewSize of 65536, the view starts at 65536 and holds the
    // remaining 34464 bytes.
    offset = std::min(viewOffset, fileSize_ - 1);
    offset -= offset % granularity_;
    length = std::min<std::int64_t>(length, fileSize_ - offset);
  }
  if (!ReadView(offset, static_cast<std::uint32_t>(length))) {
    Close();
    return false;
  }
  return true;
}

bool CMemMapFile2::ReadView(std::int64_t offset, std::uint32_t length) {
  // Invalidated first, so each failing return below leaves View and Lock answering null.
  viewValid_ = false;
  viewLength_ = 0;
  const std::int64_t now = CurrentSize(fd_);
  if (now < 0) return false;
  // A file that grew keeps its size at open; one that shrank is believed.
  if (now < fileSize_) fileSize_ = now;
  if (offset >= fileSize_) return false;
  length = static_cast<std::uint32_t>(std::min<std::int64_t>(length, fileSize_ - offset));
  buffer_.resize(length);
  std::uint32_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd_, buffer_.data() + got, length - got, offset + got);
    // An interrupted read is repeated from the same place, since the position is passed explicitly
    // and got has not moved.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::uint32_t>(n);
  }
  if (got == 0) return false;
  // Shortened while being read: what arrived is all there is.
  if (got < length) fileSize_ = offset + got;
  viewOffset_ = offset;
  viewLength_ = got;
  viewValid_ = true;
  return true;
}

const std::uint8_t* CMemMapFile2::MoveView(std::int64_t offset, std::uint32_t length) {
  if (fd_ < 0) return nullptr;
  if (offset < 0) offset = 0;
  offset -= offset % granularity_;
  if (offset + length > fileSize_ && offset <= fileSize_) {
    length = static_cast<std::uint32_t>(fileSize_ - offset);
    // Near the end of a large file keep at least one granularity in view.
    if (length < granularity_ && length + granularity_ < fileSize_ && offset > granularity_) {
      // With 200000 bytes and offset 196608 only 3392 remain, so the view starts at 131072 and
      // holds 68928. Callers must therefore take the buffer's start from ViewOffset, not from the
      // offset they passed.
      offset -= granularity_;
      length += granularity_;
    }
  }
  if (!ReadView(offset, length)) {
    viewOffset_ = 0;
    return nullptr;
  }
  return buffer_.data();
}

const std::uint8_t* CMemMapFile2::Lock() {
  if (!viewValid_) return nullptr;
  locked_ = true;
  return buffer_.data();
}

bool CMemMapFile2::Unlock() {
  const bool was = locked_;
  locked_ = false;
  return was;
}

void CMemMapFile2::Close() {
  Unlock();
  viewValid_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mappingName_.clear();
  viewLength_ = 0;
  viewOffset_ = 0;
  fileSize_ = 0;
}

std::string CMemMapFile2::MakeMappingName(const std::string& path) {
  std::string name = path;
  for (char& c : name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which bytes above 127 become where char is signed.
    c = c == '\\' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace vellamora

/*
 * Shows a file through a movable mapped view, whose address, length and offset TakeView copies
 * after a successful open or move. Pointers handed out earlier belong to the former view.
 */
#include "editors/MappedFileWindow.h"

#include <algorithm>

namespace vellamora {

// Reads file_, which must therefore stay declared before windowSize_.
MappedFileWindow::MappedFileWindow() : windowSize_(4 * file_.Granularity()) {}

MappedFileWindow::~MappedFileWindow() { Close(); }

void MappedFileWindow::Forget() {
  file_.Unlock();
  file_.Close();
  data_ = nullptr;
  length_ = 0;
  offset_ = 0;
  fileSize_ = 0;
}

void MappedFileWindow::TakeView() {
  data_ = file_.View();
  length_ = file_.ViewLength();
  offset_ = file_.ViewOffset();
  fileSize_ = file_.FileSize();
}

bool MappedFileWindow::Open(const std::string& path) {
  Forget();
  path_.clear();
  if (!file_.Open(path, 0, windowSize_)) return false;
  path_ = path;
  if (file_.Lock() == nullptr) {
    Forget();
    return false;
  }
  TakeView();
  return true;
}

void MappedFileWindow::Close() {
  if (file_.FileHandle() >= 0) Forget();
  path_.clear();
}

bool MappedFileWindow::MoveTo(std::int64_t position) {
  if (file_.FileHandle() < 0) return false;
  // The file stays open after a failed move, so a later MoveTo can still succeed.
  if (file_.MoveView(position, windowSize_) == nullptr) {
    // No valid view any more: the window describes itself as empty.
    data_ = nullptr;
    length_ = 0;
    offset_ = 0;
    fileSize_ = file_.FileSize();
    return false;
  }
  TakeView();
  return true;
}

bool MappedFileWindow::MoveToEnd() {
  if (fileSize_ < windowSize_) return MoveTo(0);
  // Example: with a 256 KB window and a 1024 KB file, this asks for position 896 KB.
  return MoveTo(fileSize_ - windowSize_ / 2);
}

const std::uint8_t* MappedFileWindow::DataStart() const {
  if (data_ == nullptr) return nullptr;
  // The skip applies only at the start of the file and is cut to the window's length.
  return offset_ == 0 ? data_ + std::min<std::uint32_t>(skip_, length_) : data_;
}

const std::uint8_t* MappedFileWindow::DataEnd() const { return data_ == nullptr ? nullptr : data_ + length_; }

std::int64_t MappedFileWindow::PositionOf(const std::uint8_t* address) const {
  if (data_ == nullptr || address < data_ || address > data_ + length_) return -1;
  return offset_ + (address - data_);
}

const std::uint8_t* MappedFileWindow::PointerAt(std::int64_t position) const {
  if (!Contains(position)) return nullptr;
  return data_ + (position - offset_);
}

bool MappedFileWindow::Contains(std::int64_t position) const {
  // The end position counts as inside, so PointerAt can return one past the last byte, which must
  // not be read.
  return data_ != nullptr && offset_ <= position && position <= offset_ + length_;
}

}  // namespace vellamora

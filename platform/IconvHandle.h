#pragma once
// One open iconv converter for the holder's use; afterwards the thread keeps it
// idle for the next holder of the same pair of names.
#include <iconv.h>

#include <string>

namespace vellamora {

class IconvHandle {
 public:
  // Names as iconv knows them, target first as iconv_open takes them.
  IconvHandle(const std::string& target, const std::string& source);
  ~IconvHandle();
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return handle_; }

 private:
  std::string target_;
  std::string source_;
  iconv_t handle_;
};

}  // namespace vellamora

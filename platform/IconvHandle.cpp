#include "platform/IconvHandle.h"

namespace vellamora {

IconvHandle::IconvHandle(const std::string& target, const std::string& source)
    : handle_(iconv_open(target.c_str(), source.c_str())) {}

IconvHandle::~IconvHandle() {
  if (IsOpen()) iconv_close(handle_);
}

}  // namespace vellamora

/*
 * Converts between wide text and windows-1251 with iconv. Both directions reserve one output place
 * per input character, let iconv run until it meets something it cannot convert, put '?' there,
 * step over it and go on; at the end the unused room is cut off. If the converter cannot be
 * opened, the result is empty.
 */
#include "foundation/AnsiTextStandIn.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace vellamora::ansi_stand_in {

namespace {

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
  ~IconvHandle() {
    // iconv_open reports failure as -1, not as null, and such a handle must not be closed.
    if (handle_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(handle_);
  }
  // A copy would close the same handle twice.
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

std::wstring AnsiToWide(const char* text) {
  std::wstring result;
  if (!text || !*text) return result;
  IconvHandle converter("WCHAR_T", "CP1251");
  if (!converter.Valid()) return result;
  size_t inLeft = std::strlen(text);
  char* in = const_cast<char*>(text);
  result.resize(inLeft);  // one byte is never more than one character here
  char* out = reinterpret_cast<char*>(result.data());
  size_t outLeft = result.size() * sizeof(wchar_t);
  while (inLeft > 0) {
    if (::iconv(converter.Get(), &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
    // After these two errors iconv leaves the pointers at the offending input, so the loop can
    // resume there. Another error ends it and keeps what is converted so far.
    if (errno != EILSEQ && errno != EINVAL) break;
    // Byte 0x98 has no character in windows-1251: keep the place visible.
    *reinterpret_cast<wchar_t*>(out) = L'?';
    out += sizeof(wchar_t);
    outLeft -= sizeof(wchar_t);
    ++in;
    --inLeft;
  }
  // outLeft counts bytes, hence the division.
  result.resize(result.size() - outLeft / sizeof(wchar_t));
  return result;
}

std::string WideToAnsi(const std::wstring& text) {
  std::string result;
  if (text.empty()) return result;
  IconvHandle converter("CP1251", "WCHAR_T");
  if (!converter.Valid()) return result;
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
  size_t inLeft = text.size() * sizeof(wchar_t);
  result.resize(text.size());
  char* out = result.data();
  size_t outLeft = result.size();
  while (inLeft > 0) {
    if (::iconv(converter.Get(), &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // A character the code page lacks becomes '?', as the system's own conversion does.
    *out++ = '?';
    --outLeft;
    in += sizeof(wchar_t);
    inLeft -= sizeof(wchar_t);
  }
  result.resize(result.size() - outLeft);
  return result;
}

}  // namespace vellamora::ansi_stand_in

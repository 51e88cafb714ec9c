// The codecs of received mail: encoded words, quoted-printable and Base64.
#include <memory>
#include <string>

#include "FuzzHome.h"
#include "foundation/Base64.h"
#include "message/HeaderWords.h"
#include "message/MimeQuotedPrintableCodec.h"
#include "platform/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  fuzz::Home();
  const std::string_view bytes = fuzz::Bytes(data, size);
  // A header arrives as bytes; each stands for one character until decoded.
  const std::wstring widened(bytes.begin(), bytes.end());
  DecodeEncodedWords(widened);
  DecodeEncodedWords(Utf8ToWide(bytes));
  DecodeQuotedPrintable(bytes);
  MimeQuotedPrintableCodec().Decode(bytes);

  const auto count = static_cast<std::int32_t>(widened.size());
  std::unique_ptr<std::uint8_t[]> decoded(new std::uint8_t[static_cast<std::size_t>(Base64DecodedSize(count)) + 1]);
  DecodeBase64(widened, count, decoded.get());
  return 0;
}

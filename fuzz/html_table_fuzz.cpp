// An HTML page whose tables become recipient tables; the first line of the
// input is the server's Content-Type.
#include <string>

#include "FuzzHome.h"
#include "datasource/HtmlTableImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  fuzz::Home();
  const std::string_view input = fuzz::Bytes(data, size);
  const std::size_t lineEnd = input.find('\n');
  const std::string contentType(lineEnd == std::string_view::npos ? std::string_view() : input.substr(0, lineEnd));
  const std::string page(lineEnd == std::string_view::npos ? input : input.substr(lineEnd + 1));
  ImportHtmlTableFromBytes(page, contentType);
  return 0;
}

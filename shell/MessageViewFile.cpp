#include "shell/MessageViewFile.h"

#include <fstream>
#include <iterator>

#include "editors/HtmlDocument.h"
#include "foundation/AnsiText.h"
#include "foundation/Services.h"
#include "message/CMailMessage.h"
#include "platform/Utf8.h"
#include "transport/JobLogs.h"

namespace vellamora {

std::filesystem::path MessageViewTempPath() {
  char* random = RandomAlnumName(7);
  const std::string name = std::string("viewmail") + (random != nullptr ? random : "0000000") + ".htm";
  delete[] random;
  return GetPaths().TempRoot() / name;
}

bool WriteMessageViewFile(const std::filesystem::path& message, const std::filesystem::path& target) {
  std::ifstream in(message, std::ios::binary);
  if (!in) return false;
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::wstring text = ReadMailText(raw).value_or(std::wstring());
  std::string bytes;
  if (LooksLikeHtmlDocument(WideToAnsiText(text))) {
    bytes = "\xEF\xBB\xBF" + WideToUtf8(text);
  } else {
    bytes = WideToAnsiText(text);
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

TemporaryViewFile::~TemporaryViewFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace vellamora

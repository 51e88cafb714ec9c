#include "shell/MessageViewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>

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

bool WriteMessageViewFile(const std::filesystem::path& message, const std::filesystem::path& target,
                          std::wstring_view sendCharset) {
  std::optional<std::wstring> shown;
  if (!ReadMailTextFile(message, shown, sendCharset)) return false;
  const std::wstring text = shown.value_or(std::wstring());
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

std::unique_ptr<TemporaryViewFile> TemporaryViewFile::Create() {
  // Made new, never opened if it exists: another user's file or link under
  // the same name in a shared folder is not written through.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path path = MessageViewTempPath();
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor >= 0) {
      ::close(descriptor);
      return std::unique_ptr<TemporaryViewFile>(new TemporaryViewFile(std::move(path)));
    }
    if (errno != EEXIST) break;
  }
  return nullptr;
}

TemporaryViewFile::~TemporaryViewFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace vellamora

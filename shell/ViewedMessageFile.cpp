/*
 * Puts a message's text into a new temporary file whose life is tied to an object.
 * FromStoredMessage reads and decodes the message, then hands the text to FromText, which creates,
 * fills and closes the file. The path is good only while the object lives.
 */
#include "shell/ViewedMessageFile.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "foundation/Services.h"
#include "message/CMailMessage.h"
#include "platform/Utf8.h"

namespace vellamora {

std::unique_ptr<ViewedMessageFile> ViewedMessageFile::FromStoredMessage(const std::filesystem::path& message) {
  std::ifstream in(message, std::ios::binary);
  if (!in) return nullptr;
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A message without readable text still gives a file, holding just the byte-order mark.
  return FromText(ReadMailText(raw).value_or(std::wstring()));
}

std::unique_ptr<ViewedMessageFile> ViewedMessageFile::FromText(const std::wstring& text) {
  // A name of its own made by the system, however long the folder's path.
  std::string name = (GetPaths().TempRoot() / "viewmailXXXXXX.htm").string();
  // The 4 is the length of ".htm", which stays; the X's are replaced inside name itself.
  const int descriptor = ::mkstemps(name.data(), 4);
  if (descriptor < 0) return nullptr;
  // Owned before the first write, so a failed write or close also removes the partial file.
  std::unique_ptr<ViewedMessageFile> file(new ViewedMessageFile(name));
  const std::string bytes = "\xEF\xBB\xBF" + WideToUtf8(text);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool closed = ::close(descriptor) == 0;
  return written == bytes.size() && closed ? std::move(file) : nullptr;
}

ViewedMessageFile::~ViewedMessageFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace vellamora

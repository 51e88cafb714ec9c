#pragma once
// The file the message viewer shows for a stored message: its text part,
// decoded, in a temporary file of its own that goes when the viewer closes.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vellamora {

// "viewmail", seven random letters and digits and ".htm" in the temporary folder.
std::filesystem::path MessageViewTempPath();

// Writes the decoded text of the stored message into target: an HTML text as
// UTF-8 after a byte-order mark (which outranks the charset the message's
// own meta tag names), any other text in the ANSI code page. A message
// without a text part gives an empty file; false when the message cannot be
// read or the file cannot be written. A body that names no charset is read
// in sendCharset, the open project's send charset (windows-1251 when empty).
bool WriteMessageViewFile(const std::filesystem::path& message, const std::filesystem::path& target,
                          std::wstring_view sendCharset);

// A new empty file under a name of MessageViewTempPath that nothing else
// held, readable by the user alone; deleted when it goes out of scope.
class TemporaryViewFile {
 public:
  // Null when no such file can be made.
  static std::unique_ptr<TemporaryViewFile> Create();
  ~TemporaryViewFile();
  TemporaryViewFile(const TemporaryViewFile&) = delete;
  TemporaryViewFile& operator=(const TemporaryViewFile&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  explicit TemporaryViewFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace vellamora

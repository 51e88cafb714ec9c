#pragma once
// The temporary file the message viewer shows for a stored message: the
// message's text (its HTML part before its plain one) in a new file of the
// temporary folder that only the user can read, gone with the object.
#include <filesystem>
#include <memory>
#include <string>

namespace vellamora {

class ViewedMessageFile {
 public:
  // The decoded text of the stored message at the path; null when the file
  // cannot be read or the temporary file cannot be written.
  static std::unique_ptr<ViewedMessageFile> FromStoredMessage(const std::filesystem::path& message);
  // The text as UTF-8 with a byte-order mark, so that no character is lost
  // and a page's own charset tag does not mislead the viewer.
  static std::unique_ptr<ViewedMessageFile> FromText(const std::wstring& text);
  ~ViewedMessageFile();
  ViewedMessageFile(const ViewedMessageFile&) = delete;
  ViewedMessageFile& operator=(const ViewedMessageFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  explicit ViewedMessageFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace vellamora

#pragma once
// The file the message viewer shows for a message: a page with the message's
// header fields above its text, in a temporary file of its own that goes
// when the viewer closes. A stored received message shows its text part,
// decoded; the sending tab's message shows as it goes to one recipient row.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellamora {

class TemplateFieldSource;

// "viewmail", seven random letters and digits and ".htm" in the temporary folder.
std::filesystem::path MessageViewTempPath();

// The captions of the header fields shown above a message, in the interface
// language.
struct MessageViewCaptions {
  std::wstring from, to, subject, date, sender;
};

// A message as the viewer shows it: its header fields (caption and value;
// those without a value are left out) and its text, HTML or plain.
struct ShownMessage {
  std::vector<std::pair<std::wstring, std::wstring>> fields;
  std::wstring text;
  bool html = false;
};

// The page of a shown message, as UTF-8 after a byte-order mark (which
// outranks any charset an HTML text's own meta tag names): the fields in a
// table, then the HTML text's body, or the plain text as it stands, every
// character kept. Field values and plain text are shown, never read as markup.
// The fields go where a browser begins the page's body (a "<body" in a
// comment, a title, a style, a script or an attribute value is none, and a
// script ends where a browser's tokenizer ends it, "<!--<script>" in it
// too), so that nothing of the message's own stands above them or hides them.
std::string MessageViewPage(const ShownMessage& message);

// Writes the page of a stored message into target: From, To, Subject, Date
// and Sender as its list row shows them, then its text part. A message without
// a text part shows its fields alone; false when the message cannot be read
// or the file cannot be written. A body that names no charset is read in
// sendCharset, the open project's send charset (windows-1251 when empty).
bool WriteMessageViewFile(const std::filesystem::path& message, const std::filesystem::path& target,
                          std::wstring_view sendCharset, const MessageViewCaptions& captions);

// The message of the open project as the send job makes it for the row
// (counted from 0): the subject and the text with their fields filled, From
// the project's sender, To the row's name and address (the columns the
// settings name among the source's column names).
ShownMessage OutgoingMessageForRow(const TemplateFieldSource& source, const std::wstring& subject,
                                   const std::wstring& text, int row, const MessageViewCaptions& captions);

// Writes the page into target; false when it cannot be written.
bool WriteMessageViewPage(const ShownMessage& message, const std::filesystem::path& target);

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

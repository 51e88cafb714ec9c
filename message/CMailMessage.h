#pragma once
// A mail message read from the raw text of a stored received message: header
// fields with folding, the multipart tree, the choice of the part to show and
// its decoded text.
//
// Reading a stored message: SplitHeaderAndBody with the file's bytes, then
// ParseMimeParts; with a boundary, FindTextPart and that part's DecodeMimeBody
// (no part: no text), otherwise DecodeMimeBody. ReadMailText does exactly this.
//
// An outgoing HTML message: PackHtmlResources finds the local pictures,
// sounds, frames, scripts and style sheets the page names and rewrites their
// references, to "cid:" parts for sending or relative to the page's folder
// when a page is loaded into a project. Only regular files inside BaseFolder
// (after "..", %-escapes and links are resolved) are ever collected; every
// other reference stays as written. A file is collected once, under the
// reference that first named it, and every reference to it is rewritten to
// that one name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "message/CMimePart.h"
#include "message/MimeQuotedPrintableCodec.h"

class CMailMessage {
 public:
  CMailMessage();

  // Splits the raw text into the header block and the body (lines end in
  // CR LF in both, whatever the file used).
  void SplitHeaderAndBody(std::string_view rawMessage);
  // The value of the first header field of that name (ASCII case ignored), or
  // none. A folded value keeps a CR LF at each fold.
  std::optional<std::string> GetMimeHeaderValue(std::string_view name) const;
  // Reads the charset and, for a multipart message, the boundary from the
  // Content-Type and makes the parts.
  void ParseMimeParts();
  // The whole body decoded by its transfer encoding and converted by its
  // charset; none for a charset that is not known. A message without a
  // charset takes the project's send charset name, or "windows-1251" when
  // that is empty, and keeps it as its charset.
  std::optional<std::wstring> DecodeMimeBody(std::wstring_view sendCharset = {});
  // The part to show as the text of a multipart message, or none.
  const CMimePart* FindTextPart() const;

  const std::string& HeaderBlock() const { return headerBlock_; }
  const std::string& Body() const { return body_; }
  const std::optional<std::string>& Charset() const { return charset_; }
  const std::optional<std::string>& Boundary() const { return boundary_; }
  const CMimePart::PartList& Parts() const { return parts_; }

  // Packs the HTML text: mode 0 loads (references become relative to
  // BaseFolder, %-escapes kept), any other mode sends (references become "cid:" and the
  // reference; each linked style sheet is copied into the text in place of
  // its link). The result goes to PackedHtml; the lists only grow, so callers
  // that want a fresh collection call ResetResourceLists first. The text is
  // taken as it stands: it is already Unicode text (LoadHtmlFile decodes a
  // page's charset once, when it reads the file). References are relative
  // to the loaded page (HtmlFilePath) or, when none was loaded, to
  // messageFile, the page the caller's text belongs to. Returns true.
  bool PackHtmlResources(std::wstring text, std::uint8_t mode, const std::wstring& messageFile = {});
  // Reads an HTML file as browsers read a page (vellamora::ReadHtmlPageBytes:
  // its byte-order mark, else the encoding its meta tag declares, else UTF-8
  // when its bytes are, else the ANSI code page), notes in UnreadablePlaces
  // where it could not be read, and packs it in load mode. An unreadable file
  // gives the read's own messages and an empty text. Returns true.
  bool LoadHtmlFile(const std::wstring& path);
  // Empties PackedHtml and every list of collected files.
  void ResetResourceLists();
  // Copies the collected files (and the style sheets) into the folder, at
  // their paths relative to BaseFolder, making the folders between. Never
  // writes outside the destination or through a link there; copies that fail
  // are passed over. Returns 1.
  int CopyResourceFiles(const std::wstring& destination);
  // Collects the files named by url(...) in the linked style sheets, as full
  // paths, into ImageFiles and ResourceFiles.
  void ScanCssUrls();
  // The index of the first entry equal to the text, or -1.
  static std::int32_t FindTextInList(const std::vector<std::wstring>& list, const std::wstring& text);
  // The reference as handled by the current pack, or null.
  const std::wstring* FindProcessedReference(const std::wstring& reference) const;

  // One part the message's HTML refers to: the file's reference relative to
  // BaseFolder, which InlinePartContentId makes the part's Content-Id, and
  // the file to send.
  struct InlineResource {
    std::wstring contentId;
    std::wstring path;
  };
  // ResourceFiles as the parts to send, in order.
  std::vector<InlineResource> InlineResources() const;

  // The packer's state. Entries are references relative to BaseFolder with
  // "/" separators and their %-escapes decoded, or (files named inside style
  // sheets) BaseFolder followed by such a reference.
  std::vector<std::wstring> StyleSheetFiles;
  std::wstring HtmlFilePath;
  std::wstring PackedHtml;
  std::vector<std::wstring> ImageFiles;
  std::vector<std::wstring> ScriptFiles;
  std::vector<std::wstring> ResourceFiles;  // what is sent and copied
  std::vector<std::wstring> SoundFiles;
  std::wstring HtmlFolder;   // no trailing separator
  std::wstring PageCharset;  // from the page's meta Content-Type; kept when a page names none
  std::wstring BaseFolder;   // ends with its separator
  std::set<std::wstring> ProcessedReferences;
  // The local files the last pack's page names but does not take, each once,
  // as named (%-escapes decoded): given by an absolute path or a file: URL,
  // leading above the page's folder, or through a link out of it. They are
  // never sent or copied: a page from elsewhere must not mail the sender's
  // other files.
  std::vector<std::wstring> OutsideFiles;
  // The local files the last pack's page (or a style sheet it links) names
  // that are not there, each once, as named (%-escapes decoded): a relative
  // path naming no file. They cannot be sent.
  std::vector<std::wstring> MissingFiles;
  // Where the page LoadHtmlFile read holds bytes that are no text of its
  // encoding, shown as U+FFFD (vellamora::TextPlaceLines); empty when it was
  // read whole.
  std::wstring UnreadablePlaces;
  // The encoding the page was read in, in which the last pack read the style
  // sheets it links that name none: UTF-8 for a page file with a byte-order
  // mark, else the one its meta tag declares, else none (each sheet then read
  // as the user's other text files).
  std::optional<std::int32_t> StyleSheetCodePage;

 private:
  std::string headerBlock_;
  std::string body_;
  MimeQuotedPrintableCodec quotedPrintable_;
  CMimePart::PartList parts_;
  std::optional<std::string> charset_;
  std::optional<std::string> boundary_;
};

// The text to show of a stored message, read in the order above; none when a
// multipart message has no text part or the charset is not known (callers
// show an empty text).
std::optional<std::wstring> ReadMailText(std::string_view rawMessage, std::wstring_view sendCharset = {});
// The same for a stored message file, read once from start to end in pieces:
// of the bodies only the one shown is held. False when the file cannot be
// opened or read. html, when given, tells whether the text is an HTML part
// (or the body of a text/html message).
bool ReadMailTextFile(const std::filesystem::path& path, std::optional<std::wstring>& text,
                      std::wstring_view sendCharset = {}, bool* html = nullptr);

// The Content-Id of the inline part whose reference relative to the page's
// folder is the text, which the packed page's "cid:" names. A header is
// ASCII: a reference of printable ASCII without "=" stays as it is (the
// page's "cid:" keeps its %-escapes); any other has each byte of its UTF-8
// outside letters, digits and "-._~/" written as "=" and two hexadecimal
// digits, needing no %-escape after "cid:", and a long one is cut and ended
// with "==" and the MD5 of the reference, so that no two references share one.
std::string InlinePartContentId(std::wstring_view reference);

// Files named one a line, as a box lists them: at most the first 20, then
// how many more there are.
std::wstring FileListLines(const std::vector<std::wstring>& files);

// Makes the missing folders of a relative path ("/" or "\\" between its
// names) below the root; stops at the first that cannot be made. Returns 1.
int CreateFolderPath(const std::wstring& relativePath, const std::wstring& root);

#include "shell/MessageViewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <optional>

#include "editors/HtmlDocument.h"
#include "foundation/CodePages.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "foundation/TextConversions.h"
#include "foundation/UserTextFiles.h"
#include "message/CMailMessage.h"
#include "message/TemplateFields.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "transport/CPop3Mail.h"
#include "transport/JobLogs.h"
#include "transport/StoredMessages.h"

namespace vellamora {

std::filesystem::path MessageViewTempPath() {
  char* random = RandomAlnumName(7);
  const std::string name = std::string("viewmail") + (random != nullptr ? random : "0000000") + ".htm";
  delete[] random;
  return GetPaths().TempRoot() / name;
}

namespace {

// The header block of a stored message: its start, no further than its first
// empty line, and never more than a bound (a file without one is no
// message's header, however long its first line).
std::string ReadHeaderBlock(const std::filesystem::path& message) {
  constexpr std::size_t kMostHeaderBytes = 1 << 20;
  std::ifstream in(message, std::ios::binary);
  std::string header(kMostHeaderBytes, '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  header.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  for (const char* end : {"\n\r\n", "\n\n"})
    if (const std::size_t at = header.find(end); at != std::string::npos) header.resize(at + 1);
  return header;
}

// The first opening tag "<name ...>" of the element, in any letter case: the
// position just after its ">", or npos.
std::size_t AfterOpeningTag(std::wstring_view page, std::wstring_view name) {
  for (std::size_t at = page.find(L'<'); at != std::wstring_view::npos; at = page.find(L'<', at + 1)) {
    if (page.size() - at < name.size() + 2) return std::wstring_view::npos;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = std::towlower(page[at + 1 + k]) == static_cast<std::wint_t>(name[k]);
    const wchar_t next = page[at + 1 + name.size()];
    if (!same || !(next == L'>' || std::iswspace(static_cast<std::wint_t>(next)))) continue;
    const std::size_t close = page.find(L'>', at);
    return close == std::wstring_view::npos ? close : close + 1;
  }
  return std::wstring_view::npos;
}

std::wstring FieldsTable(const ShownMessage& message) {
  std::wstring table;
  for (const auto& [caption, value] : message.fields) {
    if (value.empty()) continue;
    table += L"<tr><th style=\"text-align:left;padding-right:1em;vertical-align:top\">" + EscapeHtmlText(caption) +
             L"</th><td>" + EscapeHtmlText(value) + L"</td></tr>";
  }
  if (table.empty()) return {};
  return L"<table style=\"font:13px sans-serif;border-collapse:collapse;margin:0 0 6px 0\">" + table + L"</table><hr>";
}

bool WriteBytes(const std::filesystem::path& target, const std::string& bytes) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

std::string MessageViewPage(const ShownMessage& message) {
  const std::wstring fields = FieldsTable(message);
  std::wstring page;
  if (message.html && LooksLikeHtmlDocument(WideToUtf8(message.text))) {
    // The message's own page, the fields at the top of its body.
    page = message.text;
    std::size_t at = AfterOpeningTag(page, L"body");
    if (at == std::wstring::npos) at = 0;
    page.insert(at, fields);
  } else {
    // A part of a page, a page the viewer would take for text (capitals, no
    // head), or plain text: in a page of its own.
    page = L"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + fields;
    page += message.html ? message.text
                         : L"<pre style=\"white-space:pre-wrap;overflow-wrap:break-word;font:13px monospace\">" +
                               EscapeHtmlText(message.text) + L"</pre>";
    page += L"</body></html>";
  }
  return "\xEF\xBB\xBF" + WideToUtf8(page);
}

bool WriteMessageViewPage(const ShownMessage& message, const std::filesystem::path& target) {
  return WriteBytes(target, MessageViewPage(message));
}

bool WriteMessageViewFile(const std::filesystem::path& message, const std::filesystem::path& target,
                          std::wstring_view sendCharset, const MessageViewCaptions& captions) {
  ShownMessage shown;
  std::optional<std::wstring> text;
  if (!ReadMailTextFile(message, text, sendCharset, &shown.html)) return false;
  shown.text = text.value_or(std::wstring());
  // The fields as the message's row in the list shows them.
  const std::string header = ReadHeaderBlock(message);
  CPop3Mail mail;
  auto* bytes = new char[header.size() + 1];
  std::memcpy(bytes, header.c_str(), header.size() + 1);
  mail.SetText(bytes, static_cast<std::int32_t>(header.size()));
  const std::vector<std::wstring> cells = StoredMailRowCells(mail, 0);
  shown.fields = {{captions.from, cells[0]},
                  {captions.to, cells[1]},
                  {captions.subject, cells[2]},
                  {captions.date, cells[3]},
                  {captions.sender, cells[4]}};
  return WriteMessageViewPage(shown, target);
}

namespace {

// A page read in as the bytes of a UTF-8 page (each byte a character of the
// ANSI code page, as CMailMessage::LoadHtmlFile keeps such a page) as the
// characters those bytes are; any other text as it stands.
std::wstring PageAsUtf8Reads(const std::wstring& page) {
  const auto charset = HtmlDeclaredCharset(page);
  if (!charset ||
      !(EqualIgnoringAsciiCase(WideToUtf8(*charset), "utf-8") || EqualIgnoringAsciiCase(WideToUtf8(*charset), "utf8")))
    return page;
  std::vector<std::size_t> missing;
  std::string bytes;
  if (!CharactersNotInCodePage(page, GetAnsiCodePage(), missing) || !missing.empty() ||
      !WideToCodePage(page, GetAnsiCodePage(), bytes) || !IsValidUtf8(bytes))
    return page;
  return Utf8ToWide(bytes);
}

}  // namespace

ShownMessage OutgoingMessageForRow(const TemplateFieldSource& source, const std::wstring& subject,
                                   const std::wstring& text, int row, const MessageViewCaptions& captions) {
  ShownMessage shown;
  const CProjectSettings* settings = source.project ? source.project->SettingsRecord.get() : nullptr;
  shown.html = settings && settings->MessageType == 1;
  const auto column = [&](std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < source.columnNames.size()
               ? GetRecipientField(source, source.columnNames[static_cast<std::size_t>(index)], row)
               : std::wstring();
  };
  const auto mailbox = [](const std::wstring& name, const std::wstring& address) {
    if (name.empty()) return address;
    return address.empty() ? name : name + L" <" + address + L">";
  };
  const std::wstring message = shown.html ? PageAsUtf8Reads(text) : text;
  std::wstring filledSubject = subject;
  try {
    filledSubject = ExpandTemplateFields(source, subject, row);
    shown.text = ExpandTemplateFields(source, message, row, filledSubject);
  } catch (const FilledTextTooLong&) {
    // The row cannot be sent at all; the template shows as it stands.
    shown.text = message;
  }
  shown.fields = {
      {captions.from, settings ? mailbox(settings->Name, settings->EMail) : std::wstring()},
      {captions.to,
       settings ? mailbox(column(settings->NameColumnIndex), column(settings->EMailColumnIndex)) : std::wstring()},
      {captions.subject, filledSubject},
  };
  return shown;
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

#include "shell/MessageViewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "editors/HtmlDocument.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "foundation/TextConversions.h"
#include "message/CMailMessage.h"
#include "message/TemplateFields.h"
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

bool IsHtmlSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

std::wstring AsciiLower(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return lower;
}

bool IsOneOf(const std::wstring& name, std::initializer_list<std::wstring_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Just after the ">" that ends a tag, its attributes read from the position
// (just after its name) as a browser reads them: a ">" inside a quoted value
// ends nothing. npos when the page ends first.
std::size_t TagEnd(std::wstring_view page, std::size_t at) {
  const std::size_t n = page.size();
  for (;;) {
    while (at < n && (IsHtmlSpace(page[at]) || page[at] == L'/')) ++at;
    if (at >= n) return std::wstring_view::npos;
    if (page[at] == L'>') return at + 1;
    // An attribute's name (its first character may be anything, "=" too), then perhaps its value.
    ++at;
    while (at < n && !IsHtmlSpace(page[at]) && page[at] != L'/' && page[at] != L'>' && page[at] != L'=') ++at;
    while (at < n && IsHtmlSpace(page[at])) ++at;
    if (at >= n || page[at] != L'=') continue;
    ++at;
    while (at < n && IsHtmlSpace(page[at])) ++at;
    if (at >= n) return std::wstring_view::npos;
    if (page[at] == L'"' || page[at] == L'\'') {
      const std::size_t close = page.find(page[at], at + 1);
      if (close == std::wstring_view::npos) return close;
      at = close + 1;
    } else {
      while (at < n && !IsHtmlSpace(page[at]) && page[at] != L'>') ++at;
    }
  }
}

// Just after the end of a comment whose "<!--" ends at the position ("-->",
// "--!>", or at once "<!-->" and "<!--->"); npos when the page ends first.
std::size_t CommentEnd(std::wstring_view page, std::size_t at) {
  if (page.substr(at, 1) == L">") return at + 1;
  if (page.substr(at, 2) == L"->") return at + 2;
  for (;;) {
    const std::size_t dashes = page.find(L"--", at);
    if (dashes == std::wstring_view::npos) return dashes;
    at = dashes + 2;
    while (at < page.size() && page[at] == L'-') ++at;
    if (page.substr(at, 1) == L">") return at + 1;
    if (page.substr(at, 2) == L"!>") return at + 2;
  }
}

// Where the text of an element read as text alone (a title, a style, a
// script) ends: at its closing tag, npos when the page ends first.
std::size_t RawTextEnd(std::wstring_view page, std::size_t at, const std::wstring& name) {
  for (;; at += 2) {
    at = page.find(L"</", at);
    if (at == std::wstring_view::npos) return at;
    const std::size_t after = at + 2 + name.size();
    if (after <= page.size() && AsciiLower(page.substr(at + 2, name.size())) == name &&
        (after == page.size() || IsHtmlSpace(page[after]) || page[after] == L'/' || page[after] == L'>'))
      return at;
  }
}

// Where a script's text ends, as a browser's tokenizer reads script data: at
// its closing tag; but after a "<!--" in the text a "<script" opens a part in
// which "</script" closes only that inner mention, and a "-->" ends either
// part, so a letter's "<!--<script>" keeps the script open past its first
// "</script>". npos when the page ends first.
std::size_t ScriptTextEnd(std::wstring_view page, std::size_t at) {
  const std::size_t n = page.size();
  // A "script" of any letter case at the position that a space, "/" or ">" ends.
  const auto scriptNameAt = [&](std::size_t from) {
    std::size_t end = from;
    while (end < n && IsAsciiLetter(page[end])) ++end;
    const bool script = end - from == 6 && AsciiLower(page.substr(from, 6)) == L"script" && end < n &&
                        (IsHtmlSpace(page[end]) || page[end] == L'/' || page[end] == L'>');
    return std::pair(script, end);
  };
  enum class Part { kText, kEscaped, kDoubleEscaped } part = Part::kText;
  int dashes = 0;  // the dashes just read in an escaped part: after two, a ">" ends the part
  while (at < n) {
    const wchar_t c = page[at];
    if (part == Part::kText) {
      if (page.substr(at, 4) == L"<!--") {
        part = Part::kEscaped;
        dashes = 2;
        at += 4;
        continue;
      }
      if (c == L'<' && at + 1 < n && page[at + 1] == L'/' && scriptNameAt(at + 2).first) return at;
      ++at;
      continue;
    }
    if (c == L'-') {
      ++dashes;
      ++at;
      continue;
    }
    if (c == L'>' && dashes >= 2) {
      part = Part::kText;
      ++at;
      continue;
    }
    dashes = 0;
    if (c != L'<' || at + 1 >= n) {
      ++at;
      continue;
    }
    if (part == Part::kEscaped && page[at + 1] == L'/') {
      if (scriptNameAt(at + 2).first) return at;
    } else if (part == Part::kEscaped && IsAsciiLetter(page[at + 1])) {
      const auto [script, end] = scriptNameAt(at + 1);
      if (script) part = Part::kDoubleEscaped;
      at = script ? end + 1 : end;
      continue;
    } else if (part == Part::kDoubleEscaped && page[at + 1] == L'/' && at + 2 < n && IsAsciiLetter(page[at + 2])) {
      const auto [script, end] = scriptNameAt(at + 2);
      if (script) part = Part::kEscaped;
      at = script ? end + 1 : end;
      continue;
    }
    ++at;
  }
  return std::wstring_view::npos;
}

// Where the page's body begins, as a browser's parser finds it: just after
// its body tag, or at the first thing that opens the body without one (text,
// or an element that has no place in the head). Comments, quoted attribute
// values, the text of a title, a style or a script and the content of a
// template are passed over: a "<body" in them is no body. npos when the page
// ends before its body begins.
std::size_t BodyStart(std::wstring_view page) {
  constexpr std::size_t npos = std::wstring_view::npos;
  const std::size_t n = page.size();
  int templates = 0;  // the templates the position lies in
  std::size_t at = 0;
  while (at < n) {
    const wchar_t c = page[at];
    if (c != L'<') {
      if (templates == 0 && !IsHtmlSpace(c) && !(at == 0 && c == L'\uFEFF')) return at;
      ++at;
      continue;
    }
    const std::size_t open = at;
    if (page.substr(at, 4) == L"<!--") {
      at = CommentEnd(page, at + 4);
      if (at == npos) return npos;
      continue;
    }
    if (at + 1 < n && (page[at + 1] == L'!' || page[at + 1] == L'?')) {
      // A doctype or another declaration: up to its first ">".
      at = page.find(L'>', at);
      if (at == npos) return npos;
      ++at;
      continue;
    }
    const bool closing = at + 1 < n && page[at + 1] == L'/';
    std::size_t nameStart = at + (closing ? 2 : 1);
    if (nameStart >= n || !IsAsciiLetter(page[nameStart])) {
      if (closing) {
        // "</>" is nothing; "</" before anything else than a name is a comment up to its ">".
        at = page.find(L'>', nameStart);
        if (at == npos) return npos;
        ++at;
        continue;
      }
      if (templates == 0) return open;  // a "<" that opens no tag is text
      ++at;
      continue;
    }
    std::size_t nameEnd = nameStart;
    while (nameEnd < n && !IsHtmlSpace(page[nameEnd]) && page[nameEnd] != L'/' && page[nameEnd] != L'>') ++nameEnd;
    const std::wstring name = AsciiLower(page.substr(nameStart, nameEnd - nameStart));
    at = TagEnd(page, nameEnd);
    if (at == npos) return npos;  // a tag the page cuts off is no tag
    if (closing) {
      if (name == L"template") {
        if (templates > 0) --templates;
      } else if (templates == 0 && IsOneOf(name, {L"body", L"html", L"br"})) {
        return open;  // these end tags open the body before they close anything
      }
      continue;
    }
    if (name == L"template") {
      ++templates;
      continue;
    }
    if (IsOneOf(name, {L"title", L"style", L"script", L"noframes"})) {
      // Read as text alone, wherever it stands.
      at = name == L"script" ? ScriptTextEnd(page, at) : RawTextEnd(page, at, name);
      if (at == npos) return npos;
      continue;
    }
    if (templates > 0) {
      // In a template a textarea's or any other text element's text is text alone too.
      if (IsOneOf(name, {L"textarea", L"xmp", L"iframe", L"noembed"})) {
        at = RawTextEnd(page, at, name);
        if (at == npos) return npos;
      }
      continue;
    }
    if (name == L"body") return at;
    // A noscript is taken for the body's start too: what it holds is markup
    // or text alone as scripts are off or on, and before it the fields come
    // first either way.
    if (!IsOneOf(name, {L"html", L"head", L"base", L"basefont", L"bgsound", L"link", L"meta"})) return open;
  }
  return npos;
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
    std::size_t at = BodyStart(page);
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
  std::wstring filledSubject = subject;
  try {
    filledSubject = ExpandTemplateFields(source, subject, row);
    shown.text = ExpandTemplateFields(source, text, row, filledSubject);
  } catch (const FilledTextTooLong&) {
    // The row cannot be sent at all; the template shows as it stands.
    shown.text = text;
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

#include "transport/CPop3Mail.h"

#include <cstring>
#include <string_view>

#include "foundation/CodePages.h"
#include "message/MimeText.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

namespace {

std::wstring MailTextFromAnsi(std::string_view bytes) {
  std::wstring text;
  vellamora::CodePageToWide(bytes, GetAnsiCodePage(), text);
  return text;
}

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - (L'a' - L'A') : c; }

std::wstring AsciiUpper(std::wstring text) {
  for (auto& c : text) c = AsciiUpper(c);
  return text;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Where the first empty line starts (at the line end of the last header line)
// and where the body after it starts. Lines end in CR LF, or in LF alone in
// a message stored by a program that writes LF only.
struct HeaderEnd {
  std::size_t header = std::string_view::npos;
  std::size_t body = std::string_view::npos;
};

template <typename Char>
HeaderEnd FindHeaderEnd(std::basic_string_view<Char> text) {
  HeaderEnd end;
  for (std::size_t lf = text.find(Char('\n')); lf != std::string_view::npos; lf = text.find(Char('\n'), lf + 1)) {
    std::size_t next = lf + 1;
    if (next < text.size() && text[next] == Char('\r')) ++next;
    if (next < text.size() && text[next] == Char('\n')) {
      end.header = lf > 0 && text[lf - 1] == Char('\r') ? lf - 1 : lf;
      end.body = next + 1;
      return end;
    }
  }
  return end;
}

std::wstring Trimmed(const std::wstring& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

CPop3Mail::~CPop3Mail() { delete[] text_; }

void CPop3Mail::SetText(char* text, std::int32_t size, std::size_t length) {
  if (text != text_) delete[] text_;
  text_ = text;
  size_ = text ? size : 0;
  length_ = !text ? 0 : length == std::size_t(-1) ? std::strlen(text) : length;
}

std::wstring CPop3Mail::GetHeader() const {
  if (!text_) return {};
  std::wstring whole = MailTextFromAnsi(text_);
  const std::size_t end = FindHeaderEnd<wchar_t>(whole).header;
  return end == std::wstring::npos ? whole : whole.substr(0, end);
}

std::wstring CPop3Mail::GetHeaderItem(const std::wstring& name, int occurrence) const {
  if (!text_ || occurrence < 0) return {};
  // Every line, the first included, is found after a line end (CR LF or LF alone).
  const std::wstring search = L"\n" + GetHeader();
  const std::wstring upper = AsciiUpper(search);
  const std::wstring key = AsciiUpper(L"\n" + name + L":");
  std::size_t found = upper.find(key);
  for (int k = 0; k < occurrence && found != std::wstring::npos; ++k) found = upper.find(key, found + key.size());
  if (found == std::wstring::npos) return {};

  // The value runs on over folded lines: a line end followed by a blank or tab.
  const std::size_t start = found + key.size();
  std::size_t end = start;
  for (;;) {
    end = search.find(L'\n', end);
    if (end == std::wstring::npos) {
      end = search.size();
      break;
    }
    if (end + 1 < search.size() && (search[end + 1] == L' ' || search[end + 1] == L'\t')) {
      ++end;
      continue;
    }
    if (end > start && search[end - 1] == L'\r') --end;
    break;
  }
  std::wstring value;
  for (std::size_t i = start; i < end; ++i) {
    if (search[i] == L'\n' || (search[i] == L'\r' && i + 1 < end && search[i + 1] == L'\n')) continue;
    value += search[i] == L'\t' ? L' ' : search[i];
  }
  return Trimmed(value);
}

const char* CPop3Mail::GetBodyStart() const {
  if (!text_) return nullptr;
  const std::size_t body = FindHeaderEnd<char>(text_).body;
  return body == std::string_view::npos ? nullptr : text_ + body;
}

std::wstring CPop3Mail::GetBody() const {
  const char* body = GetBodyStart();
  return body ? MailTextFromAnsi(body) : std::wstring();
}

std::wstring CPop3Mail::GetReplyAddress() const {
  for (const wchar_t* name : {L"Reply-To", L"From", L"Sender", L"Return-Path"}) {
    std::wstring value = GetHeaderItem(name, 0);
    if (!value.empty()) return value;
  }
  return {};
}

std::wstring CPop3Mail::GetContentType() const {
  std::wstring value = GetHeaderItem(L"Content-Type", 0);
  std::size_t semicolon = value.find(L';');
  return semicolon == std::wstring::npos ? value : value.substr(0, semicolon);
}

std::wstring CPop3Mail::GetBoundary() const {
  // The boundary parameter itself: the first quoted value may belong to
  // another parameter (charset="utf-8"; boundary="...").
  auto parameters = vellamora::ReadParameterizedValue(vellamora::WideToUtf8(GetHeaderItem(L"Content-Type", 0)));
  auto boundary = parameters.Find("boundary");
  return boundary ? vellamora::Utf8ToWide(*boundary) : std::wstring();
}

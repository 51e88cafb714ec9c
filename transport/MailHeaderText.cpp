#include "transport/MailHeaderText.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "foundation/CodePages.h"
#include "platform/Utf8.h"
#include "transport/SmtpBase64.h"

namespace vellamora::mail_text {

std::string AnsiCharsetName() {
  const char* name = CodePageToCharset(GetAnsiCodePage());
  return name ? name : "windows-1251";
}

std::string LocalPathOfAnsi(std::string_view path) {
  std::string text(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (IsPlainAscii(text)) return text;
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(text.c_str(), static_cast<std::int32_t>(text.size()), 0));
  // Without a converter for the ANSI page the bytes are tried as they are.
  if (!wide || wide[0] == L'\0') return text;
  return WideToUtf8(wide.get());
}

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string WithoutLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

namespace {

bool IsPrintableAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

// Cuts the text into pieces whose Base64 fits one encoded word, keeping each
// UTF-8 sequence whole (a single-byte code page may be cut anywhere).
std::vector<std::string_view> EncodedWordPieces(std::string_view text, std::string_view charset) {
  const size_t overhead = charset.size() + 7;  // "=?" charset "?B?" "?="
  size_t maxBytes = overhead < 75 ? (75 - overhead) / 4 * 3 : 3;
  if (maxBytes == 0) maxBytes = 3;
  const bool utf8 = charset == "UTF-8" || charset == "utf-8";
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.size(), start + maxBytes);
    if (utf8) {
      while (end < text.size() && end > start + 1 &&
             (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
      }
    }
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

std::string EncodedWords(std::string_view text, std::string_view charset) {
  std::string result;
  for (auto piece : EncodedWordPieces(text, charset)) {
    if (!result.empty()) result += "\r\n ";
    result += "=?";
    result += charset;
    result += "?B?";
    result += Base64EncodeBytes(piece.data(), piece.size());
    result += "?=";
  }
  return result;
}

std::string QuotedString(std::string_view text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  result += '"';
  return result;
}

}  // namespace

std::string EncodeUnstructured(std::string_view text, std::string_view charset) {
  // A text that merely looks like an encoded word is encoded too, so that it
  // arrives as it was written.
  if (IsPrintableAscii(text) && text.find("=?") == std::string_view::npos) return std::string(text);
  return EncodedWords(text, charset);
}

std::string EncodeDisplayName(std::string_view name, std::string_view charset) {
  if (IsPrintableAscii(name) && name.find("=?") == std::string_view::npos) return QuotedString(name);
  return EncodedWords(name, charset);
}

std::string EncodeParameterValue(std::string_view value, std::string_view charset) {
  if (IsPrintableAscii(value) && value.find("=?") == std::string_view::npos) return QuotedString(value);
  // Mail readers take encoded words inside a quoted parameter; kept on one
  // line, since a fold inside quotes is not unfolded by every reader.
  std::string words = EncodedWords(value, charset);
  std::string joined;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words.compare(i, 3, "\r\n ") == 0) {
      joined += ' ';
      i += 2;
    } else {
      joined += words[i];
    }
  }
  return "\"" + joined + "\"";
}

std::string FoldHeaderLine(std::string_view line) {
  constexpr auto npos = std::string_view::npos;
  std::string result;
  size_t pos = 0;
  for (;;) {
    // Breaks already in the value (between encoded words) are kept.
    size_t breakAt = line.find("\r\n", pos);
    std::string_view segment = line.substr(pos, breakAt == npos ? npos : breakAt - pos);
    std::string current;
    size_t i = 0;
    while (i < segment.size()) {
      size_t next = segment.find(' ', i + 1);
      std::string_view word = segment.substr(i, next == npos ? npos : next - i);
      // The blank before a word becomes the folding white space.
      // Never right after the field name: a value must start on the name's line.
      bool pastName = current.find(' ') != std::string::npos || !result.empty() || pos > 0;
      if (pastName && word[0] == ' ' && current.size() + word.size() > 78) {
        result += current;
        result += "\r\n";
        current.clear();
      }
      current += word;
      i += word.size();
    }
    result += current;
    result += "\r\n";
    if (breakAt == npos) break;
    pos = breakAt + 2;
  }
  return result;
}

std::string DateHeaderValue(std::chrono::system_clock::time_point when) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  long offsetMinutes = local.tm_gmtoff / 60;
  char sign = offsetMinutes < 0 ? '-' : '+';
  if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

bool FitsSevenBit(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (line.size() > kMaxLineOctets) return false;
    if (line.find("=_") != std::string::npos) return false;
    for (unsigned char c : line) {
      if (c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
  }
  return true;
}

std::vector<std::string> QuotedPrintableLines(const std::vector<std::string>& lines) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> encoded;
  for (const auto& line : lines) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      bool lastOfLine = i + 1 == line.size();
      bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lastOfLine);
      std::string piece;
      if (literal) {
        piece = static_cast<char>(c);
      } else {
        piece = {'=', kHex[c >> 4], kHex[c & 15]};
      }
      // A soft break keeps every encoded line at 76 characters with its "=".
      if (out.size() + piece.size() > 75) {
        out += '=';
        encoded.push_back(std::move(out));
        out.clear();
      }
      out += piece;
    }
    encoded.push_back(std::move(out));
  }
  return encoded;
}

std::string BaseName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PercentEncodedId(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || c == '%' || c == '<' || c == '>' || c == '"') {
      id += '%';
      id += kHex[c >> 4];
      id += kHex[c & 15];
    } else {
      id += static_cast<char>(c);
    }
  }
  return id;
}

bool IsAbsoluteLocalPath(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace vellamora::mail_text

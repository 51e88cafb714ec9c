#include "formula/FoundationBridge.h"

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/Services.h"

namespace vellamora::formula_bridge {

namespace {

// The ANSI code page, read once from the settings as the system keeps it.
int AnsiCodePage() {
  static const int codePage = [] {
    int number = 0;
    auto value = GetConfigStore().ReadValue(
        Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP");
    if (value && value->type == ConfigValue::Type::String) {
      for (wchar_t c : value->text) {
        if (c < L'0' || c > L'9') break;
        number = number * 10 + (c - L'0');
        if (number > 100000) break;
      }
    }
    return number == 0 ? 1251 : number;
  }();
  return codePage;
}

std::string IconvName(int codePage) {
  if (codePage == 65001) return "UTF-8";
  if (codePage == 20127) return "ASCII";
  if (codePage == 28591) return "ISO-8859-1";
  return "CP" + std::to_string(codePage);
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (Valid()) iconv_close(handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return handle_; }

 private:
  iconv_t handle_;
};

// Converts with iconv; a byte or character the code page cannot take becomes
// the replacement and the conversion goes on.
template <typename Out>
Out Convert(const char* to, const char* from, const char* data, size_t size, size_t unitSize,
            const Out& replacement) {
  Out result;
  IconvHandle handle(to, from);
  if (!handle.Valid()) return result;
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  std::vector<char> buffer(4096);
  while (inLeft > 0) {
    char* out = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(handle.Get(), &in, &inLeft, &out, &outLeft);
    const size_t produced = buffer.size() - outLeft;
    result.append(reinterpret_cast<const typename Out::value_type*>(buffer.data()),
                  produced / sizeof(typename Out::value_type));
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Invalid or cut short: skip one input unit.
      result += replacement;
      const size_t skip = std::min(inLeft, unitSize);
      in += skip;
      inLeft -= skip;
    }
  }
  return result;
}

std::mutex sinkMutex;
std::function<void(const std::wstring&)> debugSink;

}  // namespace

std::wstring AnsiToWide(std::string_view text) {
  if (IsAscii(text)) return std::wstring(text.begin(), text.end());
  return Convert<std::wstring>("WCHAR_T", IconvName(AnsiCodePage()).c_str(), text.data(),
                               text.size(), 1, std::wstring(1, L'\xFFFD'));
}

std::string WideToAnsi(std::wstring_view text) {
  bool ascii = true;
  for (wchar_t c : text)
    if (c < 0 || c >= 0x80) ascii = false;
  if (ascii) {
    std::string result;
    result.reserve(text.size());
    for (wchar_t c : text) result += static_cast<char>(c);
    return result;
  }
  return Convert<std::string>(IconvName(AnsiCodePage()).c_str(), "WCHAR_T",
                              reinterpret_cast<const char*>(text.data()),
                              text.size() * sizeof(wchar_t), sizeof(wchar_t), std::string("?"));
}

bool IsNumberText(std::string_view text, bool allowDots) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '-' && i == 0 && text.size() >= 2) continue;
    if (c == '.' && allowDots && text.size() >= 2) continue;
    return false;
  }
  return true;
}

bool IsIdentifierText(std::string_view text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

bool IsQuotedText(std::string_view text) {
  bool sawString = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c != '"') return false;
    ++i;
    bool closed = false;
    while (i < text.size()) {
      if (text[i] == '\\') {
        // A backslash takes the next character in, and a run of digits after
        // it, as the tokenizer cut it.
        i += 2;
        if (i - 1 < text.size() && text[i - 1] >= '0' && text[i - 1] <= '9')
          while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        continue;
      }
      if (text[i] == '"') {
        closed = true;
        ++i;
        break;
      }
      ++i;
    }
    if (!closed) return false;
    sawString = true;
  }
  return sawString;
}

std::string UnquoteText(std::string_view text) {
  size_t start = text.find_first_of("\"'");
  if (start == std::string_view::npos) return std::string(text);
  const char quote = text[start];
  std::string result;
  for (size_t i = start + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == quote) break;
    if (c != '\\' || i + 1 >= text.size()) {
      if (c != '\\') result += c;
      continue;
    }
    const char next = text[++i];
    switch (next) {
      case 'n': result += '\n'; break;
      case 'r': result += '\r'; break;
      case 't': result += '\t'; break;
      default:
        if (next >= '0' && next <= '9') {
          std::string digits;
          while (i < text.size() && digits.size() < 9 && text[i] >= '0' && text[i] <= '9')
            digits += text[i++];
          --i;
          if (!result.empty() && result.back() == '\\')
            result.back() = static_cast<char>(std::stoul(digits) & 0xFF);
          else
            result += digits;
        } else {
          result += next;  // \" \? \\ and any other character stand for themselves
        }
    }
  }
  return result;
}

bool HasHighBitChars(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

std::wstring DoubleToTextW(double number) {
  if (!std::isfinite(number)) return {};
  if (number == 0) return std::signbit(number) ? L"-0" : L"0";
  // Fifty-one digits settle the forty-first exactly unless the tail is a run
  // of nines or zeros that printf's own rounding may have made; then take
  // the whole exact expansion.
  char buffer[1200];
  std::snprintf(buffer, sizeof buffer, "%.50e", std::fabs(number));
  {
    const char* tail = buffer + 2 + 40;  // digits 42 to 51
    bool allNines = true, allZeros = true;
    for (int i = 0; i < 10; ++i) {
      allNines = allNines && tail[i] == '9';
      allZeros = allZeros && tail[i] == '0';
    }
    if (allNines || allZeros) std::snprintf(buffer, sizeof buffer, "%.780e", std::fabs(number));
  }
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int exponent = std::atoi(p + 1);
  // Round to forty digits by the forty-first alone.
  std::string kept = digits.substr(0, 40);
  if (digits.size() > 40 && digits[40] >= '5') {
    int i = 39;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) {
      ++kept[i];
    } else {
      kept = "1" + kept.substr(0, 39);
      ++exponent;
    }
  }
  std::string text = std::signbit(number) ? "-" : "";
  if (exponent >= -1 && exponent <= 39) {
    if (exponent == -1) {
      text += "0." + kept;
    } else {
      text += kept.substr(0, exponent + 1) + "." + kept.substr(exponent + 1);
    }
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  } else {
    std::string mantissa = kept.substr(0, 1) + "." + kept.substr(1);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "e%c%03d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    text += mantissa + exponentText;
  }
  return std::wstring(text.begin(), text.end());
}

void CpuFriendlyWait(int mode, int flag) {
  thread_local unsigned calls = 0;
  if (mode == 1 && (++calls & 0xFF) == 0) std::this_thread::yield();
}

void SetDebugOutputSink(std::function<void(const std::wstring&)> sink) {
  std::lock_guard<std::mutex> lock(sinkMutex);
  debugSink = std::move(sink);
}

bool DebugOutputEnabled() {
  std::lock_guard<std::mutex> lock(sinkMutex);
  return static_cast<bool>(debugSink);
}

void WriteDebugOutput(const std::wstring& text) {
  std::function<void(const std::wstring&)> sink;
  {
    std::lock_guard<std::mutex> lock(sinkMutex);
    sink = debugSink;
  }
  if (sink) sink(text);
}

}  // namespace vellamora::formula_bridge

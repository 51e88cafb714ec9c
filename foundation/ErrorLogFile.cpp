#include "foundation/ErrorLogFile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "foundation/Services.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

void ErrorLogFile::ChooseFile() { path_ = FindFreeFileName(); }

std::optional<fs::path> ErrorLogFile::FindFreeFileName() const {
  if (folder_.empty()) return std::nullopt;
  for (unsigned long number = 0;; ++number) {
    fs::path candidate = folder_ / ("error" + std::to_string(number) + ".dat");
    std::error_code error;
    const fs::file_status status = fs::symlink_status(candidate, error);
    if (status.type() == fs::file_type::not_found) return candidate;
    if (error && status.type() != fs::file_type::not_found) return std::nullopt;  // folder unreadable
  }
}

void ErrorLogFile::AddLine(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
}

void ErrorLogFile::WriteToFile() {
  if (!path_ || buffer_.empty()) return;
  const int fd = ::open(path_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written <= 0) break;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(fd);
}

void ErrorLogFile::ClearBuffer() {
  buffer_.clear();
  buffer_.shrink_to_fit();
}

ErrorLogFile& GetErrorLogFile() {
  static auto* log = new ErrorLogFile;  // never destroyed: lines may come during exit
  return *log;
}

namespace {

std::atomic<bool> g_loggingOn{false};

// Log lines go out in the ANSI code page (Windows-1251 here). Characters the
// code page lacks become "?" so that a line is never cut short. Kept local to
// the log until the text helpers' code-page conversion exists; then this
// becomes a call to it with the configured code page.
std::string WideToAnsiForLog(const std::wstring& text) {
  std::string out;
  iconv_t converter = ::iconv_open("CP1251//TRANSLIT", "WCHAR_T");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    for (wchar_t ch : text) out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    return out;
  }
  for (wchar_t ch : text) {
    char* in = reinterpret_cast<char*>(&ch);
    std::size_t inLeft = sizeof ch;
    char buffer[8];
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    if (::iconv(converter, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1)) {
      out.push_back('?');
      ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    } else {
      out.append(buffer, next);
    }
  }
  ::iconv_close(converter);
  return out;
}

}  // namespace

void SetErrorLogging(bool on) { g_loggingOn.store(on, std::memory_order_relaxed); }
bool IsErrorLoggingOn() { return g_loggingOn.load(std::memory_order_relaxed); }

void WriteLogLine(std::string_view text) {
  if (!IsErrorLoggingOn()) return;
  ErrorLogFile& log = GetErrorLogFile();
  log.AddLine(text);
  log.WriteToFile();
  log.ClearBuffer();
}

void WriteLogLine(const std::wstring& text) {
  if (IsErrorLoggingOn()) WriteLogLine(std::string_view(WideToAnsiForLog(text)));
}

void SetUpErrorLog(const std::wstring& folderOption, bool useErrorInfo) {
  fs::path folder;
  if (!folderOption.empty()) {
    folder = fs::path(vellamora::WideToUtf8(folderOption));
  } else {
    // A folder of the user's own, not one shared with other users.
    folder = vellamora::GetPaths().DataRoot();
    std::error_code error;
    if (fs::create_directories(folder, error))
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  ErrorLogFile& log = GetErrorLogFile();
  log.SetFolder(folder);
  log.ChooseFile();
  SetErrorLogging(useErrorInfo);
}

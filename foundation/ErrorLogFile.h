#pragma once
// The diagnostic log: when the option "UseErrorInfo" is on, start-up and the
// main window's set-up leave one line per step in "error<N>.dat" in the log
// folder, N being the first number with no file when the run starts, so each
// run that logs writes a file of its own. Lines end with CR LF and are bytes
// in the ANSI code page. Nothing about the log is ever shown to the user.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class ErrorLogFile {
 public:
  ErrorLogFile() = default;
  ErrorLogFile(const ErrorLogFile&) = delete;
  ErrorLogFile& operator=(const ErrorLogFile&) = delete;

  // The log folder; an empty path means none (no file is chosen).
  void SetFolder(const std::filesystem::path& folder) { folder_ = folder; }
  const std::filesystem::path& Folder() const { return folder_; }

  // path = FindFreeFileName().
  void ChooseFile();
  // The first folder/error<N>.dat, N = 0, 1, 2 ..., with nothing at that
  // name (a dangling link counts as something); none without a folder.
  std::optional<std::filesystem::path> FindFreeFileName() const;
  const std::optional<std::filesystem::path>& Path() const { return path_; }

  // Appends the text and CR LF to the buffer.
  void AddLine(std::string_view text);
  // Appends the buffer to the chosen file. The file is created private to
  // the user and never reached through a link; a file that cannot be opened
  // loses the buffer's lines silently.
  void WriteToFile();
  void ClearBuffer();
  const std::string& Buffer() const { return buffer_; }

 private:
  std::string buffer_;
  std::filesystem::path folder_;
  std::optional<std::filesystem::path> path_;
};

// The process's log; it lives for the whole run.
ErrorLogFile& GetErrorLogFile();

// The logging switch, read once from the options at start-up.
void SetErrorLogging(bool on);
bool IsErrorLoggingOn();

// AddLine, WriteToFile and ClearBuffer on the process's log when the switch is on.
void WriteLogLine(std::string_view text);
// The same for a wide text, which is converted to the ANSI code page first.
void WriteLogLine(const std::wstring& text);

// Start-up: the folder is `folderOption` when not empty, else the user's data
// folder (made when missing); then the file is chosen and the switch set.
void SetUpErrorLog(const std::wstring& folderOption, bool useErrorInfo);

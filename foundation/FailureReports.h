#pragma once
// Failures the helper library meets where its result is fixed (a null
// buffer, a 0, nothing at all) and its caller has no way to carry them on:
// the helper hands what failed, in the user's words, to the one reporter the
// interface installs, which tells the user (foundation/ui/FailureBoxes.h).
// Until one is installed, and in headless runs without one, they go untold.
#include <filesystem>
#include <string>

#include "foundation/ProgramTexts.h"

namespace vellamora {

// A whole file that could not be read or written, or a received message
// that could not be stored.
struct FileFailure {
  enum class Kind {
    kNotFound,          // "File not found"
    kNotOpened,         // "File not opened: invalid handle"
    kNotReadOrWritten,  // "File not opened: file no read"
  };
  Kind kind = Kind::kNotOpened;
  std::wstring text;
};

// A settings value that was not written; the text is the system's reason,
// or the program's own words when it gave none.
struct SettingsFailure {
  std::wstring text;
};

// An interface language file that is missing or is not XML.
struct LanguageFileFailure {
  enum class Kind {
    kNotFound,  // text: "File not found: <path>"
    kNotXml,    // text: the parser's error, code, message, line and position
  };
  Kind kind = Kind::kNotFound;
  std::wstring text;
};

class FailureReporter {
 public:
  virtual ~FailureReporter() = default;
  virtual void ReportFileFailure(const FileFailure& failure) = 0;
  virtual void ReportSettingsFailure(const SettingsFailure& failure) = 0;
  virtual void ReportLanguageFileFailure(const LanguageFileFailure& failure) = 0;
};

// Not owned; null leaves failures untold. Safe from any thread.
void InstallFailureReporter(FailureReporter* reporter);
FailureReporter* GetFailureReporter();

// Hands the failure to the installed reporter, if any.
void ReportFailure(const FileFailure& failure);
void ReportFailure(const SettingsFailure& failure);
void ReportFailure(const LanguageFileFailure& failure);

// The file failure of the kind, with its text.
FileFailure MakeFileFailure(FileFailure::Kind kind);
// The failure of a file that could not be written, in the words of the
// program's text (its "%1" the file's path, its "%2" the system's reason).
FileFailure FileNotWrittenFailure(ProgramText text, const std::filesystem::path& path, int systemError);

}  // namespace vellamora

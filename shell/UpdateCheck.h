#pragma once
// The check for a newer version: one HTTPS request for the version page on a
// worker thread, its reply read strictly, and the version compared with the
// running one. Nothing fetched is ever run; the download page is only opened
// in the browser, and only when it is a web address.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vellamora {

// The running version: the program's four numbers joined by ".".
std::wstring RunningVersionText();
// The main window's caption: the product word and the major and minor
// version of the same constant, so caption and About never disagree.
std::wstring ProgramTitle();

// The version page's address: https://, the host of the setting "UpdateHost"
// (default vellamora.example), then /checkappversion.php?app=Vellamora.
std::wstring VersionPageAddress();

struct LatestVersion {
  std::wstring version;
  std::wstring changes;
};

// The reply's version (digits in up to four dotted parts) and the rest of its
// first line as the change text. Nothing for a reply that is not that: an
// empty or oversized body, a version that is no version, control characters.
std::optional<LatestVersion> ParseVersionReply(const std::string& body);

// True when the two version texts differ (exact comparison, no ordering).
bool VersionTextDiffers(const std::wstring& latest, const std::wstring& running);
// True when the page names a version that differs from the running one and
// is above it: an older one on the page is no news, and no download is
// offered for it.
bool IsNewerVersion(const std::wstring& latest, const std::wstring& running);

// One check in flight on a thread of its own; the interface asks for the
// result when it likes and never waits. The thread keeps the shared state
// alive, so the check may outlive whoever started it.
class UpdateCheck {
 public:
  enum class State { Running, NoAnswer, Answered };

  // Starts the request at once.
  explicit UpdateCheck(std::wstring address = VersionPageAddress());
  State Poll() const;
  // The page's reply once answered.
  std::optional<LatestVersion> Result() const;
  // Waits for the end of the check, for tests and the program's end; false after the bound.
  bool WaitForEnd(std::uint32_t milliseconds) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vellamora

/*
 * Fetches the version page on a detached thread and turns its first line into a version and a
 * change text. The UpdateCheck constructor builds the shared state and starts the worker, which
 * downloads, parses and then stores result and state under one lock. Poll, Result and WaitForEnd
 * read under the same mutex. The worker keeps its own reference to that state and uses nothing of
 * the UpdateCheck object, which may be destroyed first.
 */
#include "shell/UpdateCheck.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cwctype>
#include <thread>

#include "VellamoraVersion.h"
#include "foundation/AnsiText.h"
#include "foundation/CWebGrab.h"
#include "foundation/Services.h"
#include "foundation/TextConversions.h"
#include "platform/Utf8.h"

namespace vellamora {
namespace {

// A version page is a line; anything much longer is not one.
constexpr std::size_t kMaxReply = 4096;
constexpr std::size_t kMaxChanges = 300;
constexpr std::uint32_t kTimeoutMs = 15000;

// Digits are counted per part and start again after each dot; nine at most keep a part within a
// 32-bit int. "1.2" passes, while ".1", "1..2" and a fifth part fail.
bool IsVersion(const std::string& text) {
  if (text.empty() || text.size() > 47) return false;
  int parts = 1;
  int digits = 0;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9' && digits < 9) {
      digit = true;
      ++digits;
    } else if (c == '.' && digit && parts < 4) {
      ++parts;
      digits = 0;
      digit = false;
    } else {
      return false;
    }
  }
  // Still false after a closing dot, so "1.2." is refused.
  return digit;
}

}  // namespace

std::wstring RunningVersionText() {
  const std::string version = std::to_string(VELLAMORA_VERSION_MAJOR) + "." + std::to_string(VELLAMORA_VERSION_MINOR) +
                              "." + std::to_string(VELLAMORA_VERSION_PATCH) + ".0";
  return std::wstring(version.begin(), version.end());
}

std::wstring ProgramTitle() {
  const std::string title =
      "Vellamora " + std::to_string(VELLAMORA_VERSION_MAJOR) + "." + std::to_string(VELLAMORA_VERSION_MINOR);
  return std::wstring(title.begin(), title.end());
}

// Returns an empty address when the host holds another character, such as "/"; the worker then
// sends no request and the check ends as NoAnswer.
std::wstring VersionPageAddress() {
  std::wstring host = L"vellamora.example";
  if (auto value = GetConfigStore().ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"UpdateHost");
      value && value->type == ConfigValue::Type::String && !value->text.empty())
    host = value->text;
  // Only a host (and port) can be set: the scheme stays https and the path fixed.
  for (wchar_t c : host)
    if (!(std::iswalnum(c) || c == L'.' || c == L'-' || c == L':')) return {};
  return L"https://" + host + L"/checkappversion.php?app=Vellamora";
}

std::optional<LatestVersion> ParseVersionReply(const std::string& body) {
  if (body.empty() || body.size() > kMaxReply) return std::nullopt;
  std::string line = body.substr(0, body.find_first_of("\r\n"));
  // The bytes must be read as unsigned: where char is signed, a byte from 0x80 up would be
  // negative, and an accented letter in the change text would fail the whole reply.
  for (unsigned char c : line)
    if (c < 0x20 && c != '\t') return std::nullopt;
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = line.find_first_of(" \t", start);
  const std::string version = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (!IsVersion(version)) return std::nullopt;
  std::string changes;
  if (end != std::string::npos) {
    const std::size_t from = line.find_first_not_of(" \t", end);
    if (from != std::string::npos) changes = line.substr(from);
    while (!changes.empty() && (changes.back() == ' ' || changes.back() == '\t')) changes.pop_back();
  }
  LatestVersion latest{std::wstring(version.begin(), version.end()), AnsiToWideText(changes)};
  // The limit counts wide characters after the conversion, not bytes of the reply.
  if (latest.changes.size() > kMaxChanges) latest.changes.resize(kMaxChanges);
  return latest;
}

bool VersionTextDiffers(const std::wstring& latest, const std::wstring& running) { return latest != running; }

// An empty latest version is never newer, and an empty running version is older than whatever is
// named.
bool IsNewerVersion(const std::wstring& latest, const std::wstring& running) {
  if (latest.empty() || !VersionTextDiffers(latest, running)) return false;
  if (running.empty()) return true;
  const std::string a = WideToUtf8(latest), b = WideToUtf8(running);
  return CompareVersionText(a.c_str(), b.c_str(), 2);
}

struct UpdateCheck::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable ended;
  State state = State::Running;
  std::optional<LatestVersion> result;
};

UpdateCheck::UpdateCheck(std::wstring address) : shared_(std::make_shared<Shared>()) {
  std::thread([shared = shared_, address = std::move(address)] {
    std::optional<LatestVersion> result;
    if (!address.empty()) {
      CWebGrab grab;
      grab.SetTimeout(kTimeoutMs);
      char* buffer = nullptr;
      if (grab.DownloadToBuffer(address.c_str(), buffer, L"Vellamora") && buffer) {
        // Takes ownership, so the array is freed even if parsing throws; the length comes from the
        // byte count, not from a terminator.
        std::unique_ptr<char[]> body(buffer);
        result = ParseVersionReply(std::string(body.get(), grab.GetBytesRead()));
      }
    }
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
    // Tests the stored result, because the local one has been moved from and a moved-from optional
    // still reports a value.
    shared->state = shared->result ? State::Answered : State::NoAnswer;
    shared->ended.notify_all();
  }).detach();
}

UpdateCheck::State UpdateCheck::Poll() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

std::optional<LatestVersion> UpdateCheck::Result() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->result;
}

// The predicate lets a check that ended before the call return at once, and keeps a spurious
// wake-up from counting as the end.
bool UpdateCheck::WaitForEnd(std::uint32_t milliseconds) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->ended.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&] { return shared_->state != State::Running; });
}

}  // namespace vellamora

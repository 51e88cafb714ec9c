/*
 * Takes and posts numbered entries of the thread message queue for the main window, and works out
 * its caption and recipient columns. A timer tick posts entry 23 once, and TakeUpdateCheckMessage
 * later picks it up.
 */
#include "shell/MainWindowQueue.h"

#include <memory>

#include "editors/TextCase.h"
#include "foundation/ThreadMessageQueue.h"
#include "platform/CurrentThread.h"
#include "shell/UpdateCheck.h"
#include "transport/MailerTextExchange.h"

namespace vellamora {
namespace {

bool TakeEntry(std::int32_t number, void** payload) {
  void* ignored = nullptr;
  // A negative result means that no entry was taken.
  return TakeThreadMessageEntry(number, payload ? payload : &ignored) >= 0;
}

// Letters of every script, whatever locale the process runs in.
bool SameWithoutCase(const std::wstring& a, const std::wstring& b) {
  // Two empty texts count as equal, so an empty caption matches an empty settings column.
  return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

}  // namespace

bool UpdateCheckTrigger::Tick(std::uint64_t nowMs) {
  if (!started_) {
    started_ = true;
    firstTick_ = nowMs;
  }
  // The first tick always ends here with a difference of 0, and so does one at exactly 120000 ms.
  // The subtraction is unsigned, so nowMs must not run backwards.
  if (posted_ || nowMs - firstTick_ <= kUpdateCheckDelayMs) return false;
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), kUpdateCheckMessage, nullptr);
  posted_ = true;
  return true;
}

std::wstring MailerText() { return L"Vellamora " + RunningVersionText(); }

bool ServeMailerTextRequest() {
  if (!TakeEntry(kMailerTextRequest, nullptr)) return false;
  PostMailerTextReply(MailerText());
  return true;
}

bool TakeJobEndedMessage() { return TakeEntry(kSendJobEndedMessage, nullptr); }

bool TakeUpdateCheckMessage() { return TakeEntry(kUpdateCheckMessage, nullptr); }

std::wstring ProjectCaption(const std::wstring& projectPath, const std::wstring& title) {
  if (projectPath.empty()) return title;
  const std::size_t slash = projectPath.find_last_of(L"/\\");
  // "C:\mail\spring.prj" with the title "Mailer" gives "spring.prj - Mailer".
  return (slash == std::wstring::npos ? projectPath : projectPath.substr(slash + 1)) + L" - " + title;
}

void MatchRecipientColumns(const std::vector<std::wstring>& captions, const std::wstring& nameColumn,
                           const std::wstring& emailColumn, std::int32_t& nameIndex, std::int32_t& emailIndex) {
  // With the captions "Client", "EMail", "Name" and the name column "Client", nameIndex becomes 0
  // and then 2.
  for (std::size_t j = 0; j < captions.size(); ++j) {
    // The list reads a caption with at most 199 characters.
    const std::wstring caption = captions[j].substr(0, 199);
    const auto index = static_cast<std::int32_t>(j);
    if (SameWithoutCase(caption, nameColumn)) nameIndex = index;
    if (SameWithoutCase(caption, emailColumn)) emailIndex = index;
    if (SameWithoutCase(caption, L"Name")) nameIndex = index;
    if (SameWithoutCase(caption, L"EMail")) emailIndex = index;
  }
}

}  // namespace vellamora

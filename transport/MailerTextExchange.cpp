/*
 * Passes the text as a heap string whose pointer is the queue entry's payload, so ownership moves
 * from poster to taker.
 */
#include "transport/MailerTextExchange.h"

#include <memory>

#include "foundation/ThreadMessageQueue.h"
#include "platform/CurrentThread.h"

namespace vellamora {

void PostMailerTextReply(const std::wstring& text) {
  auto copy = std::make_unique<std::wstring>(text);
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), kMailerTextReply, copy.release());
}

std::optional<std::wstring> TakeMailerTextReply() {
  void* payload = nullptr;
  // A negative result means no reply is queued.
  if (TakeThreadMessageEntry(kMailerTextReply, &payload) < 0) return std::nullopt;
  std::unique_ptr<std::wstring> text(static_cast<std::wstring*>(payload));
  // A null payload still counts as a reply, with empty text.
  return text ? std::optional<std::wstring>(std::move(*text)) : std::optional<std::wstring>(std::wstring());
}

}  // namespace vellamora

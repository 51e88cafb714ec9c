#pragma once
// The send job and the main window trade the job's mailer text through the
// inter-thread queue: the job posts a request (its thread value as payload)
// and waits for the reply, which the window posts from its timer.
#include <cstdint>
#include <optional>
#include <string>

namespace vellamora {

// Queue numbers of the send job.
inline constexpr std::int32_t kSendJobEndedMessage = 15;  // no payload: reset progress and title
inline constexpr std::int32_t kMailerTextRequest = 21;
inline constexpr std::int32_t kMailerTextReply = 22;

// The window's side: posts the reply with a copy of the text that the taker owns.
void PostMailerTextReply(const std::wstring& text);

// The job's side: the reply's text when one is queued (taking it), else none.
std::optional<std::wstring> TakeMailerTextReply();

}  // namespace vellamora

#pragma once
// The main window's side of the inter-thread queue, without the window: what
// its 100 ms timer and its command entry take and answer. The window applies
// the effects (progress bar, caption, list cells) itself.
#include <cstdint>
#include <string>
#include <vector>

#include "datasource/TableDialogTexts.h"

namespace vellamora {

// Queue numbers the main window serves besides the send job's (MailerTextExchange.h)
// and the table dialog's (TableDialogTexts.h).
inline constexpr std::int32_t kUpdateCheckMessage = 23;
// The update check waits this long after the first timer tick.
inline constexpr std::uint64_t kUpdateCheckDelayMs = 120000;

// Posts entry 23 once per run, at the first tick more than 120 s after the first tick.
class UpdateCheckTrigger {
 public:
  // True when this tick posted the entry.
  bool Tick(std::uint64_t nowMs);
  bool Posted() const { return posted_; }

 private:
  bool started_ = false;
  bool posted_ = false;
  std::uint64_t firstTick_ = 0;
};

// "Vellamora " and the program's four-part version.
std::wstring MailerText();

// Timer steps; each takes at most the oldest entry of its number.
// 21: replies 22 with the mailer text (a copy the taker owns). True when a request was served.
bool ServeMailerTextRequest();
// 15: the send job has ended. True when an entry was taken.
bool TakeJobEndedMessage();
// 23: the update check is due at this command. True when an entry was taken.
bool TakeUpdateCheckMessage();

// The caption of a window that shows a project: its file name, " - ", the
// title; the title alone for a project that has no file yet.
std::wstring ProjectCaption(const std::wstring& projectPath, const std::wstring& title);

// The name and e-mail column indexes an opened project's recipient columns
// give: each column whose caption matches (without regard to case) the
// settings' name or e-mail column, "Name" or "EMail" takes that role, a later
// match winning. Columns that match nothing leave the indexes as given.
void MatchRecipientColumns(const std::vector<std::wstring>& captions, const std::wstring& nameColumn,
                           const std::wstring& emailColumn, std::int32_t& nameIndex, std::int32_t& emailIndex);

}  // namespace vellamora

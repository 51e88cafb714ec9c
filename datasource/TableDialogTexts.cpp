/*
 * Passes the table dialog's texts through the calling thread's message queue: posting gives a heap
 * copy to the queue entry, and taking moves the texts out and frees that copy.
 */
#include "datasource/TableDialogTexts.h"

#include <memory>

#include "foundation/ThreadMessageQueue.h"
#include "platform/CurrentThread.h"

namespace vellamora {

void PostTableDialogTexts(TableDialogTexts texts) {
  auto copy = std::make_unique<TableDialogTexts>(std::move(texts));
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), kTableDialogTextsMessage, copy.release());
}

bool TakeTableDialogTexts(TableDialogTexts& texts) {
  void* payload = nullptr;
  if (TakeThreadMessageEntry(kTableDialogTextsMessage, &payload) < 0) return false;
  std::unique_ptr<TableDialogTexts> taken(static_cast<TableDialogTexts*>(payload));
  // An entry with a null payload still counts as taken and gives empty texts.
  texts = taken ? std::move(*taken) : TableDialogTexts();
  return true;
}

}  // namespace vellamora

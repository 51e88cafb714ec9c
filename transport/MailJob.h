#pragma once
// The record one send or receive job works from. The job starter fills it on
// the interface thread before the worker starts; from then on nobody changes
// it, and it lives until its worker has ended (see MailJobRunner).
//
// The name and e-mail columns are indexes into the column names, which are
// the captions of the sending tab's recipient list; the cells are read from
// the project's recipient table at the same index, so the list and the table
// must keep their columns in the same order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message/TemplateFields.h"
#include "project/CTable.h"
#include "project/WritePlaces.h"

class CLanguageItem;
class CPop3Connection;
class CProject;
class OptionsData;

namespace vellamora {
class WindowPort;
}

class MailJob : public vellamora::TemplateFieldSource {
 public:
  static constexpr std::int32_t kSendMode = 0;
  static constexpr std::int32_t kReceiveMode = 1;

  // No column names, an empty table; the starter sets the rest.
  MailJob() = default;
  MailJob(const MailJob&) = delete;
  MailJob& operator=(const MailJob&) = delete;

  // project (from TemplateFieldSource): the open project when the job
  // starts; the job reads its settings, recipients, message, subject,
  // attachments and stop flag. columnNames: the recipient list's captions.
  OptionsData* options = nullptr;
  std::int32_t mode = kSendMode;
  // The value queue entries are posted with (vellamora::CurrentThreadPseudoHandle()).
  void* interfaceThread = nullptr;
  // Filled only by the filtering job.
  CTable table;
  // The main window, as far as a job may reach it.
  vellamora::WindowPort* window = nullptr;
  std::int32_t nameColumn = 0;
  std::int32_t emailColumn = 0;
  // The language the job's boxes and report speak, and the default one behind
  // it; without either a text reads "EMPTY".
  const CLanguageItem* currentLanguage = nullptr;
  const CLanguageItem* defaultLanguage = nullptr;
  // The program's POP3 client for the receive job; without one the job uses
  // a client of its own for the run.
  CPop3Connection* pop3 = nullptr;
  // The user's word on the places outside the program's folders that the
  // project's file named, as it stood when the job started: a job does not
  // start while one of the places it would write in is still unconfirmed.
  vellamora::PlaceConsent placeConsent;
  // Runs the project's main script before the first message; nothing when unset.
  std::function<void(const std::wstring& scriptText)> runMainScript;
};

namespace vellamora {

// A record filled as the job starter fills it: the mode, the project and the
// options, the captions of the recipient list in column order, the name and
// e-mail column indexes from the project's settings, the window, the
// queue's thread value and the project's place consent.
std::unique_ptr<MailJob> MakeMailJob(std::int32_t mode, CProject& project, OptionsData* options,
                                     std::vector<std::wstring> columnNames, WindowPort& window);

}  // namespace vellamora

/*
 * Fills a job record from the project's settings and the caller's arguments. The project, options
 * and window are only pointed to, so they must outlive the job; the place consent is a copy.
 */
#include "transport/MailJob.h"

#include "platform/CurrentThread.h"
#include "project/CProject.h"

namespace vellamora {

std::unique_ptr<MailJob> MakeMailJob(std::int32_t mode, CProject& project, OptionsData* options,
                                     std::vector<std::wstring> columnNames, WindowPort& window) {
  auto job = std::make_unique<MailJob>();
  job->mode = mode;
  job->project = &project;
  job->options = options;
  job->columnNames = std::move(columnNames);
  job->nameColumn = project.SettingsRecord->NameColumnIndex;
  job->emailColumn = project.SettingsRecord->EMailColumnIndex;
  job->window = &window;
  // This takes the calling thread's value, so the function must run on the interface thread.
  job->interfaceThread = CurrentThreadPseudoHandle();
  job->placeConsent = project.WritePlaceConsent;
  return job;
}

}  // namespace vellamora

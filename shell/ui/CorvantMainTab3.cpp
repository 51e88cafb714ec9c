/*
 * Builds the tab of filtered messages, a list above a progress gauge and a start button, and
 * starts the filter job from that button. A press passes through several checks, any of which can
 * end it, before a job is made and handed to the application's mailJobs together with
 * FilterThreadProc. The open project, the languages and the running jobs are shared through the
 * application state.
 */
#include "shell/ui/CorvantMainTab3.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/ui/ListControlView.h"
#include "foundation/ui/WxText.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "rules/MailFilterJob.h"
#include "shell/ApplicationState.h"
#include "shell/WritePlaceQuestion.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/ViewMessages.h"
#include "transport/CPop3Mail.h"

namespace {
constexpr int kFilteredColumnWidth = 120;
}  // namespace

bool CorvantMainTab3::CreateFromTemplate(wxWindow* owner) {
  if (!MainTabPage::CreateFromTemplate(owner)) return false;
  const auto& app = vellamora::GetApplicationState();
  // LoadWindowTexts also returns the text used as the tab's label; it comes first because the
  // headers and the button read their texts through GetLangText.
  SetLabel(ToWx(LoadWindowTexts(L"filtered", app.currentLanguage, app.defaultLanguage)));
  filteredList_ = new wxListCtrl(this, kFilteredListId, wxDefaultPosition, wxDefaultSize,
                                 wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME);
  vellamora::KeepHeaderWithRows(filteredList_);
  for (int column = 0; column < kColumnCount; ++column)
    filteredList_->InsertColumn(column, ToWx(GetLangText(column)), wxLIST_FORMAT_LEFT, kFilteredColumnWidth);
  filteredList_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [](wxListEvent&) { SendViewMessages(); });
  progress_ = new wxGauge(this, kProgressId, 100);
  startButton_ = new wxButton(this, kStartButtonId, ToWx(GetLangText(vellamora::kFilteredStartText)));
  startButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartFiltering(); });
  // The main window lists the filtered folder, with each row's path.
  return true;
}

void CorvantMainTab3::LayoutControls(int width, int height) {
  // The tab reaches 380 pixels below the area it is given; the window shows what lies within it.
  SetSize(std::max(width, 0), std::max(height + kExtraHeight, 0));
  if (!filteredList_) return;
  // Within what the window shows of the tab, so the button stays on screen.
  if (wxWindow* owner = GetParent(); owner && owner->GetClientSize().y > 0)
    height = std::min(height, owner->GetClientSize().y - GetPosition().y - 20);
  // With height 500, a gauge 20 high and a button 30 high, the list gets 370, the gauge spans 395
  // to 415 and the button 430 to 460. In a very low window the list shrinks to 0 rather than going
  // negative.
  const int barHeight = progress_->GetSize().y, buttonHeight = startButton_->GetSize().y;
  const int listHeight = std::max(height - barHeight - buttonHeight - 80, 0);
  filteredList_->SetSize(0, 0, std::max(width - 10, 0), listHeight);
  progress_->SetSize(0, listHeight + 25, std::max(width - 10, 0), barHeight);
  startButton_->Move(width - startButton_->GetSize().x - 20, height - barHeight - buttonHeight - 20);
}

void CorvantMainTab3::AppendRow(const std::vector<std::wstring>& cells) {
  // The row must exist before SetItem can fill its other columns. An empty vector still adds a
  // blank row, missing cells stay blank, and cells beyond kColumnCount are dropped.
  const long row =
      filteredList_->InsertItem(filteredList_->GetItemCount(), cells.empty() ? wxString() : ToWx(cells[0]));
  for (int column = 1; column < std::min<int>(kColumnCount, static_cast<int>(cells.size())); ++column)
    filteredList_->SetItem(row, column, ToWx(cells[column]));
  filteredList_->EnsureVisible(row);
}

void CorvantMainTab3::OnStartFiltering() {
  auto& app = vellamora::GetApplicationState();
  auto* window = dynamic_cast<CCorvantDlg*>(wxGetTopLevelParent(this));
  // Without an open project, outside a CCorvantDlg or while a mail job runs, the press does
  // nothing.
  if (!app.project || !window || app.mailJobs.IsRunning()) return;
  // The reason goes to the user: a start that silently does nothing looks broken.
  if (const int refusal = vellamora::FilteringStartRefusal(*app.project->SettingsRecord)) {
    // A nonzero refusal is itself the number of the text that explains it.
    vellamora::GetNotifier().ShowMessage(GetLangText(refusal), GetLangText(vellamora::kFilteredDoneText),
                                         vellamora::kBoxOk | vellamora::kIconWarning);
    return;
  }
  if (!vellamora::ConfirmJobWritePlaces(*app.project, vellamora::WriteJob::kFilter, app.currentLanguage,
                                        app.defaultLanguage))
    return;
  auto job = vellamora::MakeMailJob(MailJob::kReceiveMode, *app.project, app.options.get(), {}, window->Port());
  // The languages are set before Start, because std::move gives the job away there.
  job->currentLanguage = app.currentLanguage;
  job->defaultLanguage = app.defaultLanguage;
  if (app.mailJobs.Start(std::move(job), FilterThreadProc)) {
    app.NoteFilteringStarted();
    // Disabled only once Start has returned true, so after a failed start the user can press
    // again.
    startButton_->Disable();
  }
}

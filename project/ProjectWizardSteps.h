#pragma once
// The project wizard's steps without its windows: what it gathers, which page
// Next stops at, the caption of a step and the list of files to attach.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTable;

namespace vellamora {

// The wizard's six pages, by index; step N is shown on page N-1.
enum WizardPage : int {
  kWizardChoosePage = 0,
  kWizardSourcePage = 1,
  kWizardSubjectPage = 2,
  kWizardMessagePage = 3,
  kWizardFilesPage = 4,
  kWizardLastPage = 5,
  kWizardPageCount = 6,
};

// The commands of the wizard's buttons and the codes it ends with.
enum WizardCommand : int {
  kWizardBack = 12323,
  kWizardNext = 12324,
  kWizardFinish = 12325,
  kWizardCancel = 2,
};

// What the wizard gathered; the caller applies it after Finish.
struct ProjectWizardResults {
  // Steps 2 to 5 taken (0 or 1), as page 1 left them.
  std::int32_t takeTable = 0;
  std::int32_t takeSubject = 0;
  std::int32_t takeMessage = 0;
  std::int32_t takeFiles = 0;
  std::wstring sourcePath;  // the delimited text file or the list file
  std::wstring tableName;
  std::wstring database;
  std::wstring separator;
  std::int32_t sourceKind = 0;
  std::int32_t databaseKind = 0;
  std::wstring subject;
  std::wstring messageFile;
  std::vector<std::wstring> files;
  std::int32_t openSettings = 0;
  // One of the page's imported tables; the source page keeps it while the wizard lives.
  CTable* htmlTable = nullptr;
  std::int32_t firstLine = -1;
  std::int32_t lastLine = -1;

  // Steps 1 and 6 are always taken; 2 to 5 as chosen.
  bool StepTaken(int step) const;
};

// A list of texts beside a list of lists of texts.
struct WizardTextLists {
  std::vector<std::wstring> texts;
  std::vector<std::vector<std::wstring>> lists;
};

// The page Next stops at from the page: the next one whose step is taken, the last page at the latest.
int NextWizardPage(int page, const ProjectWizardResults& results);

// The caption template with every "%1" made the step's number and every "%2" its title.
std::wstring WizardCaption(const std::wstring& captionTemplate, int step, const std::wstring& title);

// The files to attach: a file is listed once; moving takes an entry one place up or down.
bool AddAttachment(std::vector<std::wstring>& files, const std::wstring& path);
bool MoveAttachment(std::vector<std::wstring>& files, std::size_t index, bool up);

}  // namespace vellamora

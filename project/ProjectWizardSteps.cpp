/*
 * Works out the wizard's page order, captions and attachment list from values the caller passes
 * in, and keeps no state of its own.
 */
#include "project/ProjectWizardSteps.h"

#include <algorithm>
#include <utility>

namespace vellamora {

bool ProjectWizardResults::StepTaken(int step) const {
  switch (step) {
    case 2: return takeTable != 0;
    case 3: return takeSubject != 0;
    case 4: return takeMessage != 0;
    case 5: return takeFiles != 0;
    default: return true;
  }
}

int NextWizardPage(int page, const ProjectWizardResults& results) {
  // Pages count from 0 and steps from 1, so page 1 tries step 3 first; with steps 3 to 5 not
  // taken, step 6 gives page 5.
  int step = page + 2;
  while (step < kWizardPageCount && !results.StepTaken(step)) ++step;
  return std::min(step, static_cast<int>(kWizardPageCount)) - 1;
}

std::wstring WizardCaption(const std::wstring& captionTemplate, int step, const std::wstring& title) {
  const std::wstring number = std::to_wstring(step);
  std::wstring caption;
  // One pass over the template leaves a "%1" inside the title as it is, since inserted text is not
  // scanned again.
  for (std::size_t i = 0; i < captionTemplate.size(); ++i) {
    if (captionTemplate[i] == L'%' && i + 1 < captionTemplate.size() &&
        (captionTemplate[i + 1] == L'1' || captionTemplate[i + 1] == L'2')) {
      caption += captionTemplate[i + 1] == L'1' ? number : title;
      ++i;
    } else {
      caption.push_back(captionTemplate[i]);
    }
  }
  return caption;
}

bool AddAttachment(std::vector<std::wstring>& files, const std::wstring& path) {
  if (path.empty() || std::find(files.begin(), files.end(), path) != files.end()) return false;
  files.push_back(path);
  return true;
}

bool MoveAttachment(std::vector<std::wstring>& files, std::size_t index, bool up) {
  if (index >= files.size()) return false;
  // The first entry cannot go up nor the last down, which keeps the swap below within the list.
  if (up ? index == 0 : index + 1 >= files.size()) return false;
  std::swap(files[index], files[up ? index - 1 : index + 1]);
  return true;
}

}  // namespace vellamora

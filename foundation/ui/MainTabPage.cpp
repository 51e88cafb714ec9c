#include "foundation/ui/MainTabPage.h"

#include <wx/xrc/xmlres.h>

#include <algorithm>


bool MainTabPage::CreateFromTemplate(wxWindow* owner) {
  return wxXmlResource::Get()->LoadPanel(this, owner, wxString::Format("%d", templateId_));
}

void MainTabPage::LayoutControls(int width, int height) {
  // The page ends above the progress bar, which sits 15 pixels above the bottom.
  int pageHeight = height - 40;
  if (wxWindow* owner = GetParent()) pageHeight = std::min(pageHeight, owner->GetClientSize().y - GetPosition().y - 20);
  SetSize(std::max(width, 0), std::max(pageHeight, 0));
}

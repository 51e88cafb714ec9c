/*
 * Makes a dialog in two steps: a constructor records the template name, parent and help id, and
 * CreateFromTemplate later finds the template and builds the window into this object. A template
 * already loaded is used at once; otherwise the .xrc files of the resources folder are loaded one
 * after another until one holds it.
 */
#include "foundation/ui/CXAllocatorDialog.h"

#include <wx/xrc/xmlres.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "foundation/Services.h"
#include "foundation/ui/ModalWindows.h"

namespace {

// The number a template name spells when it is one below 65536, else 0.
unsigned HelpIdOfName(const std::string& name) {
  unsigned number = 0;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data(), end, number);
  // The number must take up the whole name: "176" gives 176, while "176a" stops early and "70000"
  // is too large, so both give 0.
  return error == std::errc() && stop == end && !name.empty() && number < 65536 ? number : 0;
}

// Loads the resource files of the program until one holds the template.
bool FindTemplate(const std::string& name) {
  wxXmlResource* resources = wxXmlResource::Get();
  if (resources->GetResourceNode(name)) return true;
  resources->InitAllHandlers();
  std::error_code error;
  const std::filesystem::path folder = vellamora::GetPaths().ProgramFolder() / "resources";
  // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".xrc") continue;
    // Loaded again rather than twice, should another window have loaded it before.
    const wxString file = wxString::FromUTF8(entry.path().string());
    resources->Unload(file);
    if (resources->Load(file) && resources->GetResourceNode(name)) return true;
  }
  return false;
}

}  // namespace

wxBEGIN_EVENT_TABLE(CXAllocatorDialog, wxDialog)
  EVT_INIT_DIALOG(CXAllocatorDialog::OnInitDialog)
wxEND_EVENT_TABLE()

CXAllocatorDialog::CXAllocatorDialog() = default;

CXAllocatorDialog::CXAllocatorDialog(const char* templateName, wxWindow* parent)
    : templateName_(templateName ? templateName : ""), parent_(parent), helpId_(HelpIdOfName(templateName_)) {}

CXAllocatorDialog::CXAllocatorDialog(unsigned templateId, wxWindow* parent)
    : templateName_(std::to_string(templateId)), parent_(parent), helpId_(templateId) {}

CXAllocatorDialog::~CXAllocatorDialog() = default;

bool CXAllocatorDialog::CreateFromTemplate() {
  // A dialog from the default constructor has no name and stops here, before any file is read.
  if (templateName_.empty() || !FindTemplate(templateName_)) return false;
  return wxXmlResource::Get()->LoadDialog(this, vellamora::OwnerOfNewWindow(parent_), templateName_);
}

void CXAllocatorDialog::OnInitDialog(wxInitDialogEvent& event) { wxDialog::OnInitDialog(event); }

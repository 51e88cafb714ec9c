#pragma once
// The file and folder dialogs of the core, shown as wx dialogs.
#include "foundation/FileDialogs.h"

namespace vellamora {

class WxFileDialogs : public FileDialogs {
 public:
  FileDialogAnswer ChooseFile(const FileDialogRequest& request) override;
  std::optional<std::wstring> ChooseFolder(OwnerWindow owner, const std::wstring& title) override;
};

}  // namespace vellamora

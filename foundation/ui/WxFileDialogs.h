#pragma once
// The file and folder dialogs of the core, shown as wx dialogs.
#include "foundation/FileDialogs.h"

namespace vellamora {

class WxFileDialogs : public FileDialogs {
 public:
  FileDialogAnswer ChooseFile(const FileDialogRequest& request) override;
  // A folder dialog closed with OK but no folder says "Error" and gives nothing.
  std::optional<std::wstring> ChooseFolder(OwnerWindow owner, const std::wstring& title) override;
  // Asks in a Yes/No box under the save dialog's title.
  bool MayReplaceFile(OwnerWindow owner, const std::wstring& path, const std::wstring& title) override;
};

}  // namespace vellamora

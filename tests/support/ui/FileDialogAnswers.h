#pragma once
// The program's file and folder dialogs answering what the test says, as
// the user would choose; the dialogs before it come back when it goes.
#include <optional>
#include <string>

#include "foundation/FileDialogs.h"

namespace vellamora::test {

class FileDialogAnswers : public FileDialogs {
 public:
  FileDialogAnswers() : previous_(GetFileDialogs()) { InstallFileDialogs(this); }
  ~FileDialogAnswers() override { InstallFileDialogs(previous_); }
  FileDialogAnswers(const FileDialogAnswers&) = delete;
  FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;
  FileDialogAnswer ChooseFile(const FileDialogRequest&) override { return file; }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return folder; }

  FileDialogAnswer file;
  std::optional<std::wstring> folder;

 private:
  FileDialogs* previous_;
};

}  // namespace vellamora::test

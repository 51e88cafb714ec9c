#pragma once
// The main window's find, font, help, Base64 file and mail-text commands, and
// the find dialog whose requests it runs on the sending tab's message editor.
#include <cstdint>

#include "foundation/LangWindow.h"

class CCorvantDlg;
class CFindDlg;
class FindRequestEvent;

class EditorFileCommands {
 public:
  explicit EditorFileCommands(CCorvantDlg& window);
  ~EditorFileCommands();

  // Runs one of these commands; false for a command that is not one of them.
  bool Route(int command);

  void OnFind();
  void OnFont();
  void OnHelp();
  void OnEncodeBase64();
  void OnDecodeBase64();
  void OnDecodeMailText();
  // Before the window goes.
  void CloseDialogs();

  CFindDlg* FindDialog() const { return findDialog_; }

 private:
  void OnFindNext(FindRequestEvent& event);
  void OnFindClose(FindRequestEvent& event);

  CCorvantDlg& window_;
  LangWindow texts_;
  // Made when opened, gone with its window on Close; its search position
  // stays here for the next opening.
  CFindDlg* findDialog_ = nullptr;
  std::int32_t nextSearchPosition_ = 0;
};

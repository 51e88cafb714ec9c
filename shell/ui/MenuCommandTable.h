#pragma once
// The main window's commands, one table per menu, each table in its menu's
// file (FileMenu.cpp, EditMenu.cpp, MailMenu.cpp, ToolsMenu.cpp,
// HelpMenu.cpp). A row binds one action once: the menu item's command (which
// its accelerator shares), the other id that gives the same action, and the
// handler. The window's command entry looks a command up here.
#include <span>

#include "shell/ui/CCorvantDlg.h"

namespace vellamora {

struct CommandBinding {
  // The menu item's command; with lastCommand, the first of a run of them.
  int command;
  // The toolbar button, key of its own, tab button or list message that
  // gives the same action; 0 for none.
  int twin;
  // Runs the action; it is given the command as chosen.
  void (*handler)(CCorvantDlg& window, int command);
  // The last command of a run bound together (the recent projects); 0 for one command.
  int lastCommand = 0;

  constexpr bool Takes(int id) const {
    return id == command || (twin != 0 && id == twin) || (lastCommand != 0 && id > command && id <= lastCommand);
  }
};

std::span<const CommandBinding> FileMenuCommands();
std::span<const CommandBinding> EditMenuCommands();
std::span<const CommandBinding> MailMenuCommands();
std::span<const CommandBinding> ToolsMenuCommands();
std::span<const CommandBinding> HelpMenuCommands();

// Handlers for the tables: a member of the window, of its list commands or
// of its settings commands (the last two once the window's set-up has made them).
template <auto Handler>
void WindowHandler(CCorvantDlg& window, int) {
  (window.*Handler)();
}
template <auto Handler>
void ListHandler(CCorvantDlg& window, int) {
  if (auto* list = window.ListCommands()) (list->*Handler)();
}
template <auto Handler>
void SettingsHandler(CCorvantDlg& window, int) {
  if (auto* settings = window.SettingsDialogs()) (settings->*Handler)();
}

// The row of the menus' tables that takes the command; null when none does.
const CommandBinding* FindCommandBinding(int command);

}  // namespace vellamora

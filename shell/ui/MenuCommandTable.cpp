/*
 * Finds the binding for a command by searching the five menus' tables in order, first match
 * winning.
 */
#include "shell/ui/MenuCommandTable.h"


namespace vellamora {

const CommandBinding* FindCommandBinding(int command) {
  for (auto menu : {FileMenuCommands, EditMenuCommands, MailMenuCommands, ToolsMenuCommands, HelpMenuCommands})
    for (const CommandBinding& binding : menu())
      if (binding.Takes(command)) return &binding;
  return nullptr;
}

}  // namespace vellamora

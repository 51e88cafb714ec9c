#pragma once
// Add table: a table from the source the table source dialog chose becomes
// the project's recipient table, written to the table file in the project's
// docs folder, and the recipient list shows the same rows.
#include <string>

#include "shell/RecipientListImport.h"

class CProject;
class CTable;

namespace vellamora {

// What the table source dialog leaves: the project's source kind and path it
// has set, and in itself the table name, the built table and the line range.
struct TableSourceChoice {
  std::wstring tableName;           // kind 1: the table or worksheet to read
  CTable* builtTable = nullptr;  // kind 2: the table the dialog built
  int first = -1;                   // data lines first .. last, counted from 1; -1 none
  int last = -1;
};

struct AddTableOutcome {
  // False when the source could not be read: the project's table, its table
  // file and the list stay as they were (the reason has been shown).
  bool done = false;
  RecipientListContents list;
};

// By the project's source kind: 1 a data-source table (through the project's
// database link and the data-source settings of its database rules), 0 and 3
// a text or list file copied in, 2 the built table. The project's table text,
// recipient table and column captions follow; the project is marked changed.
AddTableOutcome AddTableToProject(CProject& project, const TableSourceChoice& choice);

}  // namespace vellamora

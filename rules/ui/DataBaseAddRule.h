#pragma once
// The table and the column of the project's database that one database rule
// fills: both picked from the data source's own lists, and a new table made
// there when none fits.
#include <functional>
#include <memory>
#include <string>

#include "foundation/ui/PromptDialogBase.h"

class CProject;
struct DbConnectionSettings;
struct DbLink;
struct DbTableDef;
namespace vellamora {
class DatabaseRuleSource;
}

class DataBaseAddRule : public PromptDialogBase {
 public:
  static constexpr int kTableLabel = 1181;
  static constexpr int kTableList = 1002;
  static constexpr int kCreateTable = 1007;
  static constexpr int kColumnLabel = 1219;
  static constexpr int kColumnList = 1008;

  // The project gives the data source when none is set below.
  explicit DataBaseAddRule(wxWindow* parent, CProject* project = nullptr);
  ~DataBaseAddRule() override;

  // kPromptOk when table and column hold the choice.
  int DoModal();

  std::wstring table;
  std::wstring column;
  // 1 when opened for an existing rule: the lists start on its table and column.
  int preselect = 0;

  // The data source; the project's link and database-rule settings when left null.
  DbLink* link = nullptr;
  const DbConnectionSettings* connection = nullptr;
  // Asks the user for a new table's definition (the data sources' table
  // dialog); false when the user cancelled it.
  std::function<bool(wxWindow* owner, DbTableDef& definition)> askTableDefinition;

 private:
  void Prepare();
  void FillTables();
  void FillColumns();
  void OnCreateTable();
  void OnOk();

  CProject* project_;
  std::unique_ptr<vellamora::DatabaseRuleSource> source_;
  bool prepared_ = false;
};

#pragma once
// The project settings dialog without its windows: the five pages' control
// values made from a project's settings record and stored back into it, the
// user variables of page 5 as the list edits them, and the texts of window
// "currentproperties" each control shows.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/DialogPageValues.h"

class CProjectSettings;

namespace vellamora {

// The user variables as page 5's list holds them while the dialog is open.
class VariableRows {
 public:
  // What a new row shows until its value is written; it is never stored.
  static constexpr const wchar_t* kUnwrittenValue = L"<click for write value>";

  enum class AddResult { Added, Empty, Invalid, Duplicate };

  struct Row {
    std::wstring name;
    std::wstring value;
    bool written = true;
    bool operator==(const Row&) const = default;
  };

  void Load(const std::vector<std::wstring>& names, const std::vector<std::wstring>& values);
  void Store(std::vector<std::wstring>& names, std::vector<std::wstring>& values) const;

  // Appends a row with the name; refuses an empty or invalid name, or one
  // the list already has (a field could not tell the two apart).
  AddResult Add(const std::wstring& name);
  // The clicked row becomes the row the value box edits; its value (empty
  // while never written) is what the box shows.
  std::wstring Click(int row);
  // The value box's text goes into the current row; false when there is none.
  bool EditValue(const std::wstring& text);
  // The row at the list's mark goes; the value box then edits no row until the next click.
  bool Delete(int mark);
  void Clear();

  int Count() const { return static_cast<int>(rows_.size()); }
  const Row& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // The second column's text: the value, or the hint of a row never written.
  std::wstring Shown(int row) const;
  int Current() const { return current_; }

  // Same rows; which row the value box edits is not part of what is stored.
  bool operator==(const VariableRows& other) const { return rows_ == other.rows_; }

 private:
  std::vector<Row> rows_;
  int current_ = -1;
};

// True when every character is an ASCII letter or digit or one of "!", "-", "^", "_".
bool IsValidVariableName(const std::wstring& name);

class ProjectSettingsValues {
 public:
  static constexpr int kPageCount = 5;

  void Load(const CProjectSettings& settings);
  // Every control back into the record; the rule sets and table settings the
  // page-3 dialogs edit are theirs.
  void Store(CProjectSettings& settings) const;

  std::array<PageValues, kPageCount> pages;
  VariableRows variables;
  // Page 4's working copy of the main script.
  std::wstring mainScript;

  bool operator==(const ProjectSettingsValues&) const = default;
};

enum ProjectSettingsControl : int {
  kPsOk = 1042,
  kPsCancel = 1041,
  kPsApply = 3,
  // Page 1.
  kPsName = 1045,
  kPsEMail = 1047,
  kPsPop3Server = 1049,
  kPsPop3Port = 1129,
  kPsSmtpServer = 1051,
  kPsSmtpPort = 1127,
  kPsSeparator = 1053,
  kPsFirm = 1302,
  kPsMessageType = 1002,
  kPsNameColumn = 1007,
  kPsEMailColumn = 1006,
  // Page 2.
  kPsUseLogin = 1055,
  kPsLogin = 1057,
  kPsSmtpPassword = 1059,
  kPsMultiSend = 1060,
  kPsCount = 1062,
  kPsTime = 1065,
  kPsTimeUnit = 1002,
  kPsSecurity = 1006,
  // Page 3.
  kPsPop3Login = 1069,
  kPsPop3Password = 1070,
  kPsDelMail = 1072,
  kPsBuildTable = 1073,
  kPsTableSettings = 1074,
  kPsCreateFiles = 1075,
  kPsFilesSettings = 1076,
  kPsDbCreate = 1150,
  kPsDbSettings = 1007,
  kPsDeleteFiltered = 1258,
  kPsReceiveFolder = 1284,
  kPsBrowseReceive = 1285,
  kPsFilteredFolder = 1288,
  kPsBrowseFiltered = 1289,
  kPsPop3Security = 1002,
  // Page 4.
  kPsSendCharset = 1002,
  kPsCheckCharset = 1003,
  kPsApiKey = 1331,
  kPsExchange = 1337,
  kPsBuffering = 1258,
  kPsInterval = 1335,
  kPsIntervalUnit = 1006,
  kPsShowScript = 1007,
  // Page 5.
  kPsVariableList = 1077,
  kPsValueBox = 1078,
  kPsAddVariable = 1079,
  kPsDeleteVariable = 1080,
  kPsClearVariables = 1081,
};

// Texts of window "currentproperties".
std::span<const ControlText> ProjectSettingsDialogTexts();
const PageTexts& ProjectSettingsPageTexts(int page);
std::span<const EnableRule> ProjectSettingsEnableRules(int page);
// The entries of the lists whose texts are fixed rather than from the language files.
std::vector<std::wstring> CharsetEntries();
std::vector<std::wstring> ExchangeEntries();

inline constexpr int kPsReceiveFolderTitle = 81;
inline constexpr int kPsFilteredFolderTitle = 84;
inline constexpr int kPsNameColumnText = 37;
inline constexpr int kPsValueColumnText = 38;
inline constexpr int kPsAddTipText = 35;
inline constexpr int kPsDeleteTipText = 36;
inline constexpr int kPsClearTipText = 72;
inline constexpr int kPsVariablePromptText = 65;
inline constexpr int kPsInvalidNameCaption = 66;
inline constexpr int kPsInvalidNameText = 67;
inline constexpr int kPsDeleteCaption = 68;
inline constexpr int kPsDeleteQuestion = 69;
inline constexpr int kPsClearCaption = 70;
inline constexpr int kPsClearQuestion = 71;
inline constexpr int kPsDuplicateNameText = 101;

// The refresh interval as the box shows it: the shortest decimal text that
// reads back as the same single-precision value.
std::wstring IntervalText(float value);

}  // namespace vellamora

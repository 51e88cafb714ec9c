#pragma once
// The recipient-source page: where the recipient table of the project comes
// from (a delimited text file, a database table, a table of an HTML page or a
// list file) and optionally which of its lines. Its database buttons work on
// the open project's database settings directly.
#include <wx/panel.h>

#include <string>
#include <vector>

#include "datasource/HtmlTableImport.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/ui/DbDialogBase.h"
#include "foundation/LangWindow.h"

class CProject;

class MasterProject_Tab2 : public wxPanel, public LangWindow, protected ControlTextTarget {
 public:
  static constexpr int kTableList = 1002;
  static constexpr int kHtmlTableList = 1006;
  static constexpr int kBrowseDelimited = 1007;
  static constexpr int kBrowseList = 1008;
  static constexpr int kDelimitedPath = 1162;
  static constexpr int kListPath = 1163;
  static constexpr int kDatabaseLabel = 1164;
  static constexpr int kDatabase = 1165;
  static constexpr int kBrowseDatabase = 1166;
  static constexpr int kTableLabel = 1167;
  static constexpr int kViewTable = 1168;
  static constexpr int kRange = 1258;
  static constexpr int kConnectionSettings = 1276;
  static constexpr int kLoadHtml = 1298;
  static constexpr int kHtmlSource = 1304;
  static constexpr int kHtmlHint = 1305;
  static constexpr int kHtmlTableLabel = 1306;
  static constexpr int kViewHtmlTable = 1307;
  static constexpr int kSourceDelimited = 1310;
  static constexpr int kSourceDatabase = 1311;
  static constexpr int kSourceHtml = 1312;
  static constexpr int kSourceList = 1317;
  static constexpr int kRangeHint = 1318;
  static constexpr int kFirstLabel = 1319;
  static constexpr int kFirstLine = 1320;
  static constexpr int kLastLabel = 1321;
  static constexpr int kLastLine = 1322;
  // The separator of the delimited text file, offered with the common ones.
  static constexpr int kSeparatorLabel = 1325;
  static constexpr int kSeparator = 1326;
  // Texts of the section: the separator box's label and the name of the tab in it.
  static constexpr int kSeparatorLabelText = 12;
  static constexpr int kSeparatorTabText = 14;
  // The refusal of a database source without a chosen table.
  static constexpr int kNoDatabaseTableText = 53;
  // The box's text when a database holds no tables, with its name.
  static constexpr int kNoDatabaseTablesText = 61;

  MasterProject_Tab2(vellamora::DialogLanguages languages, CProject& project);

  // Makes the page's window inside the parent; false when its template cannot be loaded.
  bool CreatePage(wxWindow* parent);
  // The page becomes the one shown: the delimited text file the first time, the source last chosen after.
  void OnSetActive();
  // Takes the page's entries; false (nothing kept) when the page may not be left.
  bool OnKillActive();

  const vellamora::RecipientSourceChoice& Choice() const { return choice_; }
  std::int32_t CurrentSourceKind() const { return currentKind_; }

  // The wizard's caption template, handed over by the sheet.
  std::wstring captionCopy;

 private:
  void SetControlText(int controlId, const std::wstring& text) override;
  void SetTexts();
  void UpdateSourceControls();
  void UpdateRangeControls();
  void SetSource(std::int32_t kind);
  // The source buttons, the two Browse buttons of the files and the line-range check box.
  void OnSourceCsv(wxCommandEvent& event);
  void OnSourceDatabase(wxCommandEvent& event);
  void OnSourceHtml(wxCommandEvent& event);
  void OnSourceListFile(wxCommandEvent& event);
  void BrowseInto(int edit);
  void OnBrowseCsv(wxCommandEvent& event);
  void OnBrowseListFile(wxCommandEvent& event);
  void OnRangeCheck(wxCommandEvent& event);
  // The separator box: as shown (the tab by its name) and as taken.
  void ShowSeparator(const std::wstring& separator);
  std::wstring ChosenSeparator() const;
  // The box shows the separator the chosen file is read with.
  void ShowFileSeparator();
  void OnBrowseDatabase(wxCommandEvent& event);
  void FillTableList();
  void OnViewDatabaseTable(wxCommandEvent& event);
  void OnConnectionSettings(wxCommandEvent& event);
  void OnLoadHtml(wxCommandEvent& event);
  void OnViewHtmlTable(wxCommandEvent& event);
  std::wstring Value(int id) const;
  void SetValue(int id, const std::wstring& text);
  CTable* SelectedHtmlTable() const;

  vellamora::DialogLanguages languages_;
  CProject& project_;
  vellamora::RecipientSourceChoice choice_;
  std::int32_t currentKind_ = vellamora::kSourceDelimitedFile;
  bool activated_ = false;
  // Every list an import gave, kept while the page lives: the entries of 1006 point into them.
  std::vector<vellamora::HtmlTableList> importedTables_;
};

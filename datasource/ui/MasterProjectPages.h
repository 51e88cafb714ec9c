#pragma once
// The project wizard's pages beside the recipient-source page: page 1 chooses
// the steps, page 3 takes the subject, page 4 the message file with a
// preview, page 5 the files to attach and page 6 a last option. Each stores
// its contents when it is left; the sheet reads them from there.
#include <wx/panel.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datasource/ui/DbDialogBase.h"
#include "foundation/LangWindow.h"

// Loads the pages' templates once; false when the file cannot be read.
bool LoadWizardPageTemplates();

// What every page shares: its window from a template, the texts of the
// wizard's language section and the caption template the sheet hands over.
class MasterProjectPage : public wxPanel, public LangWindow, protected ControlTextTarget {
 public:
  explicit MasterProjectPage(vellamora::DialogLanguages languages);
  bool CreatePage(wxWindow* parent, const char* templateName);
  virtual void OnSetActive() = 0;
  // Stores the page's contents; no page of these refuses to be left.
  virtual bool OnKillActive() { return true; }

  std::wstring captionCopy;

 protected:
  void SetControlText(int controlId, const std::wstring& text) override;
  std::wstring Value(int id) const;
  void SetValue(int id, const std::wstring& text);
  bool Checked(int id) const;
  // Text n of the section onto each control, and common button 3 ("...") onto the browse button.
  void SetTexts(std::initializer_list<std::pair<int, int>> texts, int browseButton = 0);

  vellamora::DialogLanguages languages_;
};

class MasterProject_Tab1 : public MasterProjectPage {
 public:
  static constexpr int kHeading = 1157;
  static constexpr int kTakeTable = 1156;
  static constexpr int kTakeSubject = 1158;
  static constexpr int kTakeMessage = 1159;
  static constexpr int kTakeFiles = 1160;

  using MasterProjectPage::MasterProjectPage;
  void SetControlTexts();
  void OnSetActive() override {}
  bool OnKillActive() override;

  // Steps 2 to 5 chosen, 1 or 0.
  std::int32_t takeTable = 1;
  std::int32_t takeSubject = 1;
  std::int32_t takeMessage = 1;
  std::int32_t takeFiles = 1;
};

class MasterProject_Tab3 : public MasterProjectPage {
 public:
  static constexpr int kLabel = 1170;
  static constexpr int kSubject = 1169;

  using MasterProjectPage::MasterProjectPage;
  void OnSetActive() override;
  bool OnKillActive() override;

  std::wstring subject;
};

class MasterProject_Tab4 : public MasterProjectPage {
 public:
  static constexpr int kLabel = 1172;
  static constexpr int kPath = 1171;
  static constexpr int kBrowse = 1007;
  static constexpr int kPreview = 1179;

  using MasterProjectPage::MasterProjectPage;
  bool CreatePage(wxWindow* parent);
  void OnSetActive() override;
  bool OnKillActive() override;
  // Button 1007: a message file into the path and its text into the preview.
  void OnBrowseMessage();

  std::wstring messageFile;
};

class MasterProject_Tab5 : public MasterProjectPage {
 public:
  static constexpr int kLabel = 1173;
  static constexpr int kPath = 1174;
  static constexpr int kBrowse = 1007;
  static constexpr int kList = 1001;
  static constexpr int kRemove = 1181;
  static constexpr int kUp = 1183;
  static constexpr int kDown = 1184;

  using MasterProjectPage::MasterProjectPage;
  bool CreatePage(wxWindow* parent);
  void OnSetActive() override;
  bool OnKillActive() override;
  // Button 1007: the chosen file into the path and onto the list.
  void OnBrowseFile();
  // A path typed into the field goes onto the list as a chosen one does:
  // true when it is there now (or the field is empty), false for a path that
  // names no file, which stays in the field.
  bool TakeTypedFile();
  std::wstring TypedPath() const;
  void OnRemove();
  void OnMove(bool up);

  std::vector<std::wstring> files;

 private:
  void ShowList(int selection);
  // What the list shows, in its order.
  std::vector<std::wstring> listed_;
};

class MasterProject_Tab6 : public MasterProjectPage {
 public:
  static constexpr int kOpenSettings = 1175;

  using MasterProjectPage::MasterProjectPage;
  void OnSetActive() override;
  bool OnKillActive() override;

  std::int32_t openSettings = 0;
};

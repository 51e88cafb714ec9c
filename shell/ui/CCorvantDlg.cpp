#include "shell/ui/CCorvantDlg.h"

#include <wx/accel.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/utils.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/FileDialogs.h"
#include "foundation/Services.h"
#include "foundation/ThreadAllocationModes.h"
#include "foundation/ui/WxText.h"
#include "platform/Utf8.h"
#include "shell/ApplicationState.h"
#include "shell/MessageViewFile.h"
#include "shell/MoreCommandIds.h"
#include "shell/ColumnWidths.h"
#include "shell/LegacySaveQuestion.h"
#include "shell/ProjectOpenTexts.h"
#include "shell/UpdateCheck.h"
#include "foundation/CLanguageItem.h"
#include "foundation/LanguageText.h"
#include "transport/MailJobTexts.h"
#include "datasource/DbValue.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/CorvantMainTab2.h"
#include "shell/ui/CorvantMainTab3.h"
#include "shell/ui/EditorFileCommands.h"
#include "shell/ui/MainWindowPort.h"
#include "shell/ui/ProjectWizardCommand.h"
#include "shell/ui/RecipientListCommands.h"
#include "shell/ui/SettingsCommands.h"
#include "editors/PrintFont.h"
#include "editors/ui/CPrinter.h"
#include "editors/ui/CHTMLDlg.h"
#include "editors/ui/CReplaceDlg.h"
#include "editors/ui/ExtEdit.h"
#include "project/CProject.h"
#include "transport/MailJob.h"

using vellamora::GetApplicationState;
using vellamora::WxIdOfCommand;

namespace {

CCorvantDlg* g_mainWindow = nullptr;

constexpr int kPageTop = 95;

// The pages start below the tab buttons: at 95 pixels, or lower when the
// toolkit's font makes the buttons taller than the classic ones.
int PageTop(wxToggleButton* const (&buttons)[3]) {
  int top = kPageTop;
  for (wxToggleButton* button : buttons)
    if (button) top = std::max(top, button->GetRect().GetBottom() + 5);
  return top;
}

std::filesystem::path ResourceFile(const std::string& name) {
  return vellamora::GetPaths().ProgramFolder() / "resources" / name;
}

// A language text as the menu shows it: escapes applied, cut at the first "|".
wxString MenuText(const std::wstring& raw) {
  std::wstring text = vellamora::UnescapeLanguageText(raw);
  return ToWx(text.substr(0, text.find(L'\0')));
}

wxBitmap LoadImage(const std::string& name) {
  wxImage image;
  const auto file = ResourceFile("images/" + name);
  if (!std::filesystem::exists(file) || !image.LoadFile(file.string(), wxBITMAP_TYPE_PNG)) return {};
  return wxBitmap(image);
}

// The dialog's controls as targets of language texts.
class WindowTextTarget : public ControlTextTarget {
 public:
  explicit WindowTextTarget(wxWindow* window) : window_(window) {}
  void SetControlText(int controlId, const std::wstring& text) override {
    if (wxWindow* control = window_ ? window_->FindWindow(controlId) : nullptr) control->SetLabel(ToWx(text));
  }

 private:
  wxWindow* window_;
};

int KeyCodeOf(const vellamora::AcceleratorEntry& entry) {
  switch (entry.kind) {
    case vellamora::AcceleratorKey::Letter: return entry.key;
    case vellamora::AcceleratorKey::Function: return WXK_F1 + entry.key - 1;
    case vellamora::AcceleratorKey::Delete: return WXK_DELETE;
    case vellamora::AcceleratorKey::Insert: return WXK_INSERT;
  }
  return 0;
}

}  // namespace

CCorvantDlg::CCorvantDlg() : timer_(this), port_(std::make_unique<vellamora::MainWindowPort>(*this)) {
  GetApplicationState().Log("CCorvantDlg::CCorvantDlg");
  Bind(wxEVT_TIMER, &CCorvantDlg::OnTimer, this);
  Bind(wxEVT_MENU, &CCorvantDlg::OnCommand, this);
  Bind(wxEVT_TOGGLEBUTTON, &CCorvantDlg::OnCommand, this);
  Bind(wxEVT_CLOSE_WINDOW, &CCorvantDlg::OnClose, this);
  Bind(wxEVT_SHOW, &CCorvantDlg::OnShowWindow, this);
  Bind(vellamora::EVT_EXTEDIT_UNDO_CHANGED, &CCorvantDlg::OnUndoRedoChanged, this);
  Bind(vellamora::EVT_EXTEDIT_TEXT_EDITED, &CCorvantDlg::OnTextEdited, this);
  Bind(vellamora::EVT_REPLACE_FIND_NEXT, &CCorvantDlg::OnReplaceOne, this);
  Bind(vellamora::EVT_REPLACE_REPLACE, &CCorvantDlg::OnReplaceAll, this);
  Bind(vellamora::EVT_REPLACE_CLOSE, &CCorvantDlg::OnReplaceClose, this);
}

CCorvantDlg::~CCorvantDlg() {
  // Before any control goes: a job's calls still queued then change nothing.
  port_->Detach();
  timer_.Stop();
  if (g_mainWindow == this) g_mainWindow = nullptr;
  // A running job holds the port by reference and may still call it after the
  // window has gone; the detached port answers it until the program ends.
  static std::mutex retiredMutex;
  static std::vector<std::unique_ptr<vellamora::MainWindowPort>> retiredPorts;
  std::lock_guard lock(retiredMutex);
  retiredPorts.push_back(std::move(port_));
}

bool CCorvantDlg::Destroy() {
  port_->Detach();
  return wxFrame::Destroy();
}

CCorvantDlg* CCorvantDlg::GetMainWindow() { return g_mainWindow; }

bool CCorvantDlg::Create() {
  if (!wxXmlResource::Get()->LoadFrame(this, nullptr, "102")) return false;
  // The caption carries the version the build was made with.
  SetTitle(ToWx(vellamora::ProgramTitle()));
  client_ = XRCCTRL(*this, "client", wxPanel);
  if (wxMenuBar* menu = wxXmlResource::Get()->LoadMenuBar("132")) SetMenuBar(menu);
  progressBar_ = wxDynamicCast(FindWindow(vellamora::kProgressBar), wxGauge);
  for (int i = 0; i < 3; ++i)
    tabButtons_[i] = wxDynamicCast(FindWindow(vellamora::kTabButton1 + i), wxToggleButton);
  if (client_) client_->Bind(wxEVT_SIZE, &CCorvantDlg::OnSize, this);
  return client_ != nullptr;
}

wxListBox* CCorvantDlg::ReportList() const { return tab1_ ? tab1_->ReportList() : nullptr; }
wxListCtrl* CCorvantDlg::ReceivedList() const { return tab2_ ? tab2_->ReceivedList() : nullptr; }
vellamora::WindowPort& CCorvantDlg::Port() { return *port_; }

MainTabPage* CCorvantDlg::Page(int index) const { return pageSwitcher_ ? pageSwitcher_->Page(index) : nullptr; }

bool CCorvantDlg::OnInitDialog() {
  auto& app = GetApplicationState();
  g_mainWindow = this;

  std::vector<wxAcceleratorEntry> accelerators;
  std::vector<vellamora::AcceleratorEntry> entries(vellamora::MainAccelerators().begin(),
                                                   vellamora::MainAccelerators().end());
  for (const auto& entry : vellamora::ClipboardKeyAccelerators()) entries.push_back(entry);
  for (const auto& entry : entries) {
    int modifiers = (entry.control ? wxACCEL_CTRL : 0) | (entry.shift ? wxACCEL_SHIFT : 0) |
                    (entry.alt ? wxACCEL_ALT : 0);
    accelerators.emplace_back(modifiers, KeyCodeOf(entry), WxIdOfCommand(entry.command));
  }
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(accelerators.size()), accelerators.data()));

  wxIconBundle icons;
  for (const char* name : {"icon134.png", "icon134-16.png"}) {
    wxBitmap bitmap = LoadImage(name);
    if (bitmap.IsOk()) {
      wxIcon icon;
      icon.CopyFromBitmap(bitmap);
      icons.AddIcon(icon);
    }
  }
  if (!icons.IsEmpty()) SetIcons(icons);
  app.Log("CCorvantDlg::OnInitDialog init");

  settings_ = std::make_unique<vellamora::SettingsCommands>(*this);
  pageSwitcher_ = std::make_unique<CPageSwitcher>();
  pageSwitcher_->owner = client_;
  tab1_ = new CorvantMainTab1;
  tab2_ = new CorvantMainTab2;
  tab3_ = new CorvantMainTab3;
  pageSwitcher_->AddPage(tab1_, wxRect(), 107);
  pageSwitcher_->AddPage(tab2_, wxRect(), 108);
  pageSwitcher_->AddPage(tab3_, wxRect(), 259);
  app.Log("CCorvantDlg::OnInitDialog addpages");
  listCommands_ = std::make_unique<RecipientListCommands>(*this);
  editorCommands_ = std::make_unique<EditorFileCommands>(*this);
  // The window's menus and the pages' popup menus run on the C run-time heap while open.
  for (wxWindow* owner : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(tab1_)}) {
    owner->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
      menuAllocations_.MenuOpened();
      event.Skip();
    });
    owner->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
      menuAllocations_.MenuClosed();
      event.Skip();
    });
  }

  // A window without its toolbar still gets its texts, pages and timer: the
  // timer answers the send job, which would otherwise wait for ever.
  if (CreateToolbar())
    app.Log("CCorvantDlg::OnInitDialog init toolbar");
  else
    app.Log("CCorvantDlg::OnInitDialog toolbar failed");

  ApplyLanguageToMenus();
  app.Log("CCorvantDlg::OnInitDialog LoadLanguage");
  FillRecentProjectMenu();
  app.Log("CCorvantDlg::OnInitDialog LoadRecents");
  NewProject();
  app.Log("CCorvantDlg::OnInitDialog NewProject");
  windowTitle_ = GetTitle().ToStdWstring();

  const char* icons247[3][2] = {{"icon249.png", "icon247.png"}, {"icon248.png", "icon246.png"},
                                {"icon1294.png", "icon1295.png"}};
  const int captions[3] = {0, 1, 110};
  for (int i = 0; i < 3; ++i) {
    wxToggleButton* button = tabButtons_[i];
    if (!button) continue;
    button->SetLabel(ToWx(GetLangText(captions[i])));
    wxBitmap normal = LoadImage(icons247[i][1]);
    if (normal.IsOk()) {
      button->SetBitmap(normal, wxLEFT);
      wxBitmap over = LoadImage(icons247[i][0]);
      if (over.IsOk()) button->SetBitmapCurrent(over);
    }
  }
  PlaceTabButtons();
  app.Log("CCorvantDlg::OnInitDialog SetButtons");

  if (vellamora::ExtEdit* editor = MessageEditor()) editor->Refresh();
  pageSwitcher_->ShowPage(0);
  listCommands_->LoadStoredMailList();
  listCommands_->LoadFilteredMailList();
  app.Log("CCorvantDlg::OnInitDialog ReadMail");
  UpdateUndoRedoState();
  OnSendTab();
  app.Log("CCorvantDlg::OnInitDialog UpdateStateUndoRedo");
  timer_.Start(100);
  SetFocus();
  if (tab1_) tab1_->SetFocus();
  if (vellamora::ExtEdit* editor = MessageEditor()) editor->Refresh();
  app.Log("CCorvantDlg::OnInitDialog Finish");
  ProcessAllocationModes().SetDefaultKind(4);
  return true;
}

bool CCorvantDlg::CreateToolbar() {
  toolbar_ = new wxToolBar(client_, wxID_ANY, wxPoint(0, 0), wxDefaultSize,
                           wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
  toolbar_->SetToolBitmapSize(wxSize(vellamora::kToolbarImageSize, vellamora::kToolbarImageSize));
  if (!BuildToolbarImages(toolbar_, L"toolbar173.png", 1, vellamora::kToolbarImageSize)) {
    toolbar_->Destroy();
    toolbar_ = nullptr;
    return false;
  }
  toolbar_->Realize();
  // The toolkit's buttons are wider than the classic ones: never cut the toolbar short.
  toolbar_->SetSize(0, 0, std::max(505, toolbar_->GetBestSize().x), std::max(28, toolbar_->GetBestSize().y));
  return true;
}

bool CCorvantDlg::BuildToolbarImages(wxToolBar* toolbar, const std::wstring& bitmapFile, int colourMode, int size) {
  wxImage strip;
  const auto file = ResourceFile("images/" + vellamora::WideToUtf8(bitmapFile));
  if (!std::filesystem::exists(file) || !strip.LoadFile(file.string(), wxBITMAP_TYPE_PNG)) return false;
  ReplaceBitmapBackground(strip);
  wxImage disabled = strip.Copy();
  MakeDisabledBitmap(disabled);
  (void)colourMode;  // the images keep the strip's own colour depth
  int image = 0;
  for (int command : vellamora::MainToolbarCommands()) {
    if (command == 0) {
      toolbar->AddSeparator();
      continue;
    }
    wxBitmap normal, grey;
    if ((image + 1) * size <= strip.GetWidth()) {
      const wxRect cell(image * size, 0, size, size);
      normal = wxBitmap(strip.GetSubImage(cell));
      grey = wxBitmap(disabled.GetSubImage(cell));
    }
    ++image;
    toolbar->AddTool(WxIdOfCommand(command), wxEmptyString, normal, grey);
  }
  return true;
}

void CCorvantDlg::ReplaceBitmapBackground(wxImage& bitmap) {
  // The strip's grey background takes the button face colour.
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  bitmap.Replace(192, 192, 192, face.Red(), face.Green(), face.Blue());
}

void CCorvantDlg::MakeDisabledBitmap(wxImage& bitmap) {
  // Every pixel but the face colour is shaded towards the button shadow.
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const vellamora::RgbColour base{shadow.Red(), shadow.Green(), shadow.Blue()};
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) {
      const vellamora::RgbColour pixel{bitmap.GetRed(x, y), bitmap.GetGreen(x, y), bitmap.GetBlue(x, y)};
      if (pixel == vellamora::RgbColour{face.Red(), face.Green(), face.Blue()}) continue;
      const auto shaded = ShadeColor(base, pixel);
      bitmap.SetRGB(x, y, shaded.red, shaded.green, shaded.blue);
    }
}

vellamora::RgbColour CCorvantDlg::ShadeColor(vellamora::RgbColour base, vellamora::RgbColour pixel) {
  return vellamora::ShadeColour(base, pixel);
}

int CCorvantDlg::MenuKeyToCommandId(const std::wstring& key) { return vellamora::CommandIdOfMenuKey(key); }

void CCorvantDlg::ApplyLanguageToMenus() {
  auto& app = GetApplicationState();
  LoadWindowTexts(L"main", app.currentLanguage, app.defaultLanguage);
  if (app.currentLanguage)
    currentTexts.insert(currentTexts.end(), app.currentLanguage->parsedTexts.begin(),
                        app.currentLanguage->parsedTexts.end());

  // The data sources date their cells by the language and lead a failed
  // table list with the main window's text 22.
  SetDbLanguage(app.currentLanguage ? app.currentLanguage->id : std::wstring(), GetLangText(22));

  WindowTextTarget page1(tab1_);
  const std::pair<int, int> pageTexts[] = {{1005, 5}, {1009, 6}, {1012, 7}, {1007, 8},
                                           {1008, 9}, {1249, 94}, {1298, 148}};
  for (auto [control, text] : pageTexts) SetControlLangText(page1, control, text, 0);

  wxMenuBar* menuBar = GetMenuBar();
  if (!app.currentLanguage || !menuBar) return;
  std::wstring titles;
  for (pugi::xml_node element : app.currentLanguage->GetMenuXML(L"main").children()) {
    const std::string name = element.name();
    if (name == "item") {
      const std::wstring key = vellamora::Utf8ToWide(element.attribute("id").value());
      const std::wstring text = vellamora::Utf8ToWide(element.attribute("text").value());
      if (key == L"__TITLE") {
        titles = vellamora::Utf8ToWide(element.last_attribute().value()).substr(0, vellamora::kMaxCaption);
        continue;
      }
      if (int command = MenuKeyToCommandId(key))
        if (wxMenuItem* item = menuBar->FindItem(WxIdOfCommand(command))) item->SetItemLabel(MenuText(text));
    } else if (name == "popup") {
      const std::string address = element.attribute("address").value();
      const auto separator = address.find(';');
      if (separator == std::string::npos) continue;
      const int menuIndex = std::atoi(address.c_str());
      const int popupIndex = std::atoi(address.c_str() + separator + 1);
      if (menuIndex < 0 || menuIndex >= static_cast<int>(menuBar->GetMenuCount())) continue;
      int popupsSeen = 0;
      for (wxMenuItem* item : menuBar->GetMenu(menuIndex)->GetMenuItems()) {
        if (!item->IsSubMenu()) continue;
        if (popupsSeen++ == popupIndex) {
          item->SetItemLabel(MenuText(vellamora::Utf8ToWide(element.attribute("text").value())));
          break;
        }
      }
    }
  }
  std::size_t start = 0;
  for (int index = 0; start <= titles.size() && !titles.empty(); ++index) {
    std::size_t end = titles.find(L';', start);
    if (end == std::wstring::npos) end = titles.size();
    if (index < static_cast<int>(menuBar->GetMenuCount()))
      menuBar->SetMenuLabel(index, MenuText(titles.substr(start, end - start)));
    start = end + 1;
  }
  if (wxMenuItem* item = menuBar->FindItem(WxIdOfCommand(vellamora::kCmdSendingTab))) item->Check(true);
  if (wxMenuItem* item = menuBar->FindItem(WxIdOfCommand(vellamora::kCmdReceivingTab))) item->Check(false);

  for (pugi::xml_node element : app.currentLanguage->GetToolBarXML(L"main").children("item"))
    AddToolbarTip(vellamora::Utf8ToWide(element.attribute("text").value()),
                  MenuKeyToCommandId(vellamora::Utf8ToWide(element.attribute("id").value())));
}

void CCorvantDlg::AddToolbarTip(const std::wstring& text, int command) {
  (void)command;  // the n-th tip belongs to the n-th button, whatever it is
  if (!toolbar_) return;
  while (tipButton_ < static_cast<int>(toolbar_->GetToolsCount())) {
    const wxToolBarToolBase* tool = toolbar_->GetToolByPos(tipButton_++);
    if (tool->IsSeparator()) continue;
    toolbar_->SetToolShortHelp(tool->GetId(), ToWx(text));
    return;
  }
}

void CCorvantDlg::FillRecentProjectMenu() {
  wxMenuBar* menuBar = GetMenuBar();
  if (!menuBar) return;
  wxMenuItem* placeholder = menuBar->FindItem(WxIdOfCommand(vellamora::kCmdRecentFirst));
  if (!placeholder) return;
  wxMenu* submenu = placeholder->GetMenu();
  // The submenu is built again from the list: an entry that moved or left
  // takes its item with it, so each item opens the file it names.
  for (int command = vellamora::kCmdRecentFirst + 1; command <= vellamora::kCmdRecentLast; ++command)
    if (wxMenuItem* item = submenu->FindChildItem(WxIdOfCommand(command))) submenu->Destroy(item);
  const auto items = vellamora::RecentMenuItems(GetApplicationState().recentProjects);
  placeholder->Enable(true);
  for (std::size_t i = 0; i < items.size(); ++i) InsertRecentMenuItem(static_cast<int>(i), items[i].text);
}

void CCorvantDlg::InsertRecentMenuItem(int count, const std::wstring& path) {
  wxMenuItem* placeholder = GetMenuBar()->FindItem(WxIdOfCommand(vellamora::kCmdRecentFirst));
  if (count == 0) {
    placeholder->SetItemLabel(ToWx(path));
    return;
  }
  placeholder->GetMenu()
      ->Insert(static_cast<std::size_t>(count), WxIdOfCommand(vellamora::kCmdRecentFirst + count), ToWx(path))
      ->Enable(true);
}

void CCorvantDlg::PlaceTabButtons() {
  if (!tabButtons_[0] || !tabButtons_[1] || !tabButtons_[2]) return;
  // Below the toolbar, which the toolkit may draw taller than 28 pixels.
  const int y = std::max(30, toolbar_ ? toolbar_->GetRect().GetBottom() + 2 : 0);
  tabButtons_[0]->Move(10, y);
  tabButtons_[1]->Move(tabButtons_[1]->GetSize().x + 20, y);
  tabButtons_[2]->Move(tabButtons_[1]->GetSize().x + tabButtons_[2]->GetSize().x + 30, y);
}

void CCorvantDlg::ShowTab(int index, int x) {
  if (!pageSwitcher_) return;
  pageSwitcher_->ShowPage(index);
  for (int i = 0; i < 3; ++i)
    if (tabButtons_[i]) tabButtons_[i]->SetValue(i == index);
  const int commands[3] = {vellamora::kCmdSendingTab, vellamora::kCmdReceivingTab, vellamora::kCmdFilteringTab};
  if (wxMenuBar* menuBar = GetMenuBar())
    for (int i = 0; i < 3; ++i)
      if (wxMenuItem* item = menuBar->FindItem(WxIdOfCommand(commands[i]))) item->Check(i == index);
  if (MainTabPage* page = pageSwitcher_->Page(index)) {
    const wxSize client = client_->GetClientSize();
    page->Hide();
    page->Move(x, PageTop(tabButtons_));
    page->LayoutControls(client.x - 20, client.y - 70);
    page->Show();
  }
  UpdateSendStopButtons();
}

// Texts of the window section "main".
namespace {
constexpr int kFirstColumnText = 2;
constexpr int kNotFoundText = 14;
constexpr int kSaveTitleText = 23;
constexpr int kSaveFilterText = 24;
constexpr int kOpenTitleText = 25;
constexpr int kReplacedCountText = 54;
constexpr int kReplacedCountCaptionText = 55;
constexpr int kOpenFilterText = 56;
constexpr int kOpenFailedCaptionText = 136;
constexpr int kOpenFailedText = 137;
constexpr int kSaveFailedCaptionText = 138;
constexpr int kSaveFailedText = 139;
constexpr int kCabinetFailedText = 146;

// The section "unsavedwork": the questions before work that is not saved would be lost.
constexpr wchar_t kUnsavedWorkSection[] = L"unsavedwork";
constexpr int kUnsavedQuestionText = 0;
constexpr int kUntitledProjectText = 1;
constexpr int kSendUnsavedText = 2;
constexpr int kSendUnsavedCaptionText = 3;

wxWindow* AsOwner(CCorvantDlg* window) { return window; }

LangWindow UnsavedWorkTexts(std::wstring* caption = nullptr) {
  const auto& app = GetApplicationState();
  LangWindow texts;
  std::wstring shown = texts.LoadWindowTexts(kUnsavedWorkSection, app.currentLanguage, app.defaultLanguage);
  if (caption) *caption = std::move(shown);
  return texts;
}
}  // namespace

bool CCorvantDlg::AskAboutUnsavedChanges() {
  CProject* project = GetApplicationState().project.get();
  if (!project || project->Saved) return true;
  std::wstring caption;
  const LangWindow texts = UnsavedWorkTexts(&caption);
  std::wstring name = project->ProjectPath;
  if (const auto slash = name.find_last_of(L"/\\"); slash != std::wstring::npos) name.erase(0, slash + 1);
  if (name.empty()) name = texts.GetLangText(kUntitledProjectText);
  const int answer = vellamora::GetNotifier().ShowMessage(
      vellamora::FillLanguageText(texts.GetLangText(kUnsavedQuestionText), {name}), caption,
      vellamora::kBoxYesNoCancel | vellamora::kIconWarning);
  if (answer == vellamora::kAnswerNo) return true;
  if (answer != vellamora::kAnswerYes) return false;
  // A save cancelled in its file dialog, or one that failed, keeps the project as it is.
  OnFileSave();
  return project->Saved != 0 && !project->ProjectPath.empty();
}

bool CCorvantDlg::SavedBeforeSending() {
  CProject* project = GetApplicationState().project.get();
  if (!project || !project->ProjectPath.empty() || GetApplicationState().mailJobs.IsRunning()) return true;
  const LangWindow texts = UnsavedWorkTexts();
  const int answer = vellamora::GetNotifier().ShowMessage(texts.GetLangText(kSendUnsavedText),
                                                          texts.GetLangText(kSendUnsavedCaptionText),
                                                          vellamora::kBoxYesNo | vellamora::kIconWarning);
  if (answer != vellamora::kAnswerYes) return false;
  OnFileSaveAs();
  return !project->ProjectPath.empty() && project->Saved;
}

bool CCorvantDlg::AskProjectFileName(std::wstring& path) {
  const std::wstring filters = GetLangText(kSaveFilterText);
  const std::wstring title = GetLangText(kSaveTitleText);
  std::wstring chosen = BrowseSaveFile(nullptr, filters.c_str(), AsOwner(this), title.c_str());
  if (chosen.empty()) return false;
  path = std::move(chosen);
  return true;
}

vellamora::ExtEdit* CCorvantDlg::MessageEditor() const { return tab1_ ? tab1_->MessageEditor() : nullptr; }

void CCorvantDlg::NewProject() {
  auto& app = GetApplicationState();
  auto project = std::make_unique<CProject>();
  project->CabinetErrorCaption = GetLangText(kSaveFailedCaptionText);
  project->CabinetErrorText = GetLangText(kCabinetFailedText);
  // The recipient list is a view of the table: both get the two columns.
  for (const std::wstring& name : {GetLangText(kFirstColumnText), std::wstring(L"EMail")}) {
    project->Recipients.AddColumn(name);
    project->SettingsRecord->ColumnCaptions.push_back(name);
  }
  // As after Open: the columns tell where a new recipient's name and address go.
  auto& settings = *project->SettingsRecord;
  // New settings have both mail folders still to list.
  settings.ReceiveFolderChanged = settings.FilteredFolderChanged = 1;
  vellamora::MatchRecipientColumns(settings.ColumnCaptions, settings.NameColumn, settings.EMailColumn,
                                   settings.NameColumnIndex, settings.EMailColumnIndex);
  // A new project holds nothing to lose until it is changed.
  project->Saved = 1;
  app.ReplaceOpenProject(std::move(project));
  if (tab1_) tab1_->RefreshFromProject();
  // The mail tabs list the new project's folders, not the last one's.
  if (listCommands_) {
    listCommands_->LoadStoredMailList();
    listCommands_->LoadFilteredMailList();
  }
}

void CCorvantDlg::OnFileNew() {
  if (AskAboutUnsavedChanges()) {
    NewProject();
    UpdateUndoRedoState();
  }
  RefreshView();
}

void CCorvantDlg::OnFileOpen() {
  auto& app = GetApplicationState();
  if (!AskAboutUnsavedChanges()) return;
  std::wstring path = pathToOpen_;
  if (!hasPathToOpen_) {
    const std::wstring filters = GetLangText(kOpenFilterText);
    const std::wstring title = GetLangText(kOpenTitleText);
    path = BrowseOpenFile(app.programFolder.c_str(), filters.c_str(), AsOwner(this), title.c_str());
  }
  if (path.empty()) return;
  auto next = std::make_unique<CProject>();
  next->CabinetErrorCaption = GetLangText(kSaveFailedCaptionText);
  next->CabinetErrorText = GetLangText(kCabinetFailedText);
  int opened = 0;
  {
    wxBusyCursor busy;  // reading a project keeps the window busy
    opened = next->OpenProject(path);
  }
  if (opened == 1) {
    const bool added = next->RecentAdded != 0;
    next->SettingsRecord->ReceiveFolderChanged = next->SettingsRecord->FilteredFolderChanged = 1;
    app.ReplaceOpenProject(std::move(next));
    CProject& project = *app.project;
    if (added) {
      // The menu serves the newest entries; the file keeps no more than it shows.
      auto& recent = app.recentProjects;
      if (recent.size() > vellamora::kMaxRecentProjects)
        recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(vellamora::kMaxRecentProjects));
      FillRecentProjectMenu();
    }
    // The settings page lists the table's columns; the send job takes the ones it shows.
    auto& settings = *project.SettingsRecord;
    settings.ColumnCaptions.clear();
    for (int j = 0; j < project.Recipients.GetColumnCount(); ++j)
      settings.ColumnCaptions.push_back(project.Recipients.GetColumnName(j));
    vellamora::ChooseRecipientColumns(settings);
    app.SaveRecents();
    if (tab1_) tab1_->RefreshFromProject();
    if (listCommands_) {
      listCommands_->LoadStoredMailList();
      listCommands_->LoadFilteredMailList();
    }
    ShowProjectCaption();
    project.Saved = 1;
  } else {
    // The open project stays as it was: a file that cannot be read costs no work.
    LangWindow reasons;
    reasons.LoadWindowTexts(vellamora::kProjectOpenTextsSection, app.currentLanguage, app.defaultLanguage);
    vellamora::GetNotifier().ShowMessage(
        vellamora::ProjectOpenFailureText(GetLangText(kOpenFailedText), path, next->OpenFailure, reasons),
        GetLangText(kOpenFailedCaptionText), vellamora::kBoxOk | vellamora::kIconError);
  }
  UpdateUndoRedoState();
  RefreshView();
}

void CCorvantDlg::OpenRecentProject(int index) {
  const auto& recent = GetApplicationState().recentProjects;
  if (index < 0 || index >= static_cast<int>(recent.size())) return;
  pathToOpen_ = recent[static_cast<std::size_t>(index)];
  hasPathToOpen_ = true;
  OnFileOpen();
  hasPathToOpen_ = false;
  pathToOpen_.clear();
}

void CCorvantDlg::ShowProjectCaption() {
  if (const CProject* project = GetApplicationState().project.get())
    SetTitle(ToWx(vellamora::ProjectCaption(project->ProjectPath, windowTitle_)));
}

namespace {
// The window's texts of the message and the subject go into the project.
void TakeTextsFromWindow(CProject& project, CorvantMainTab1* tab) {
  if (!tab) return;
  if (vellamora::ExtEdit* editor = tab->MessageEditor()) project.MessageText = editor->GetText();
  if (wxTextCtrl* subject = tab->SubjectBox()) project.Subject = subject->GetValue().ToStdWstring();
}

// Writing a project keeps the window busy: the wait cursor shows meanwhile.
int SaveWhileBusy(CProject& project, const std::wstring& path) {
  wxBusyCursor busy;
  return project.SaveProject(path);
}

}  // namespace

void CCorvantDlg::OnFileSave() {
  CProject* project = GetApplicationState().project.get();
  if (!project) return;
  // The cabinet writes the recipient table itself (of which the list is a
  // view); its ANSI text slot holds the built table of the filtering, which
  // the recipients must not overwrite.
  TakeTextsFromWindow(*project, tab1_);
  if (project->ProjectPath.empty() && !AskProjectFileName(project->ProjectPath)) return;
  // A project from a legacy file goes back into it, unless it holds what that format cannot keep.
  switch (vellamora::AskLegacySave(*project, project->ProjectPath, GetApplicationState().currentLanguage,
                                   GetApplicationState().defaultLanguage)) {
    case vellamora::LegacySaveChoice::kNothing: return;
    case vellamora::LegacySaveChoice::kCabinet: OnFileSaveAs(); return;
    case vellamora::LegacySaveChoice::kLegacyFile: break;
  }
  if (SaveWhileBusy(*project, project->ProjectPath) != 1) {
    vellamora::GetNotifier().ShowMessage(GetLangText(kSaveFailedText) + L"\r\n" + project->ErrorText,
                                         GetLangText(kSaveFailedCaptionText),
                                         vellamora::kBoxOk | vellamora::kIconError);
    return;
  }
  ShowProjectCaption();
  RefreshView();
  project->Saved = 1;
}

void CCorvantDlg::OnFileSaveAs() {
  CProject* project = GetApplicationState().project.get();
  if (!project) return;
  TakeTextsFromWindow(*project, tab1_);
  if (listCommands_)
    project->TableText = vellamora::ListToText(
        vellamora::RecipientListData(listCommands_->RecipientListContentsOfWindow(), project->Recipients),
        project->SettingsRecord->Separator);
  std::wstring path = project->ProjectPath;
  if (!AskProjectFileName(path)) return;
  // A failed Save as is reported as Save reports it, and keeps the old path.
  if (SaveWhileBusy(*project, path) != 1) {
    vellamora::GetNotifier().ShowMessage(GetLangText(kSaveFailedText) + L"\r\n" + project->ErrorText,
                                         GetLangText(kSaveFailedCaptionText),
                                         vellamora::kBoxOk | vellamora::kIconError);
    return;
  }
  project->ProjectPath = path;
  ShowProjectCaption();
  RefreshView();
  project->Saved = 1;
}

void CCorvantDlg::OnAppExit() { Close(); }

void CCorvantDlg::RefreshView() {
  if (!pageSwitcher_) return;
  if (pageSwitcher_->GetCurrentPage() == 0) OnSendTab();
  if (pageSwitcher_->GetCurrentPage() == 1) OnReceiveTab();
}

void CCorvantDlg::OnSendTab() { ShowTab(0, 0); }
void CCorvantDlg::OnReceiveTab() { ShowTab(1, 10); }
void CCorvantDlg::OnFilterTab() { ShowTab(2, 10); }
void CCorvantDlg::OnTabButton1() { OnSendTab(); }
void CCorvantDlg::OnTabButton2() { OnReceiveTab(); }
void CCorvantDlg::OnTabButton3() { OnFilterTab(); }

void CCorvantDlg::OnSend() { StartMailJob(MailJob::kSendMode); }
void CCorvantDlg::OnReceive() { StartMailJob(MailJob::kReceiveMode); }
void CCorvantDlg::OnPrintPreview() {}
void CCorvantDlg::OnProjectWizard() { vellamora::RunProjectWizard(*this); }

void CCorvantDlg::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize size = client_->GetClientSize();
  const int cx = size.x, cy = size.y;
  if (cx == lastWidth_ && cy == lastHeight_) return;
  lastWidth_ = cx;
  lastHeight_ = cy;
  if (!pageSwitcher_) return;
  if (MainTabPage* page = pageSwitcher_->Page(pageSwitcher_->GetCurrentPage())) {
    page->Hide();
    page->LayoutControls(cx - 10, cy - 70);
    page->Show();
  }
  if (progressBar_) {
    progressBar_->SetSize(10, cy - 15, cx - 20, 13);
    progressBar_->Refresh();
  }
  // A project opened from a file gives the recipient list's columns their headers' shares of the width.
  const CProject* project = GetApplicationState().project.get();
  wxListCtrl* list = tab1_ ? tab1_->RecipientList() : nullptr;
  if (!project || !project->OpenedFromFile || !list) return;
  std::vector<std::wstring> headers;
  for (int j = 0; j < list->GetColumnCount(); ++j) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(j, column);
    headers.push_back(column.GetText().ToStdWstring());
  }
  const std::vector<int> widths = vellamora::ColumnWidthsByHeaders(cx, headers);
  for (std::size_t j = 0; j < widths.size(); ++j) list->SetColumnWidth(static_cast<int>(j), widths[j]);
}

std::vector<std::wstring> CCorvantDlg::RecipientColumnNames() const {
  std::vector<std::wstring> names;
  if (const CProject* project = GetApplicationState().project.get())
    for (int j = 0; j < project->Recipients.GetColumnCount(); ++j) names.push_back(project->Recipients.GetColumnName(j));
  return names;
}

void CCorvantDlg::StartMailJob(int mode) {
  if (mode == MailJob::kSendMode && !SavedBeforeSending()) return;
  // A job that still runs keeps the project, the options and the POP3 client to itself.
  GetApplicationState().StartMailJob(mode, RecipientColumnNames(), *port_);
  UpdateSendStopButtons();
}

void CCorvantDlg::ShowJobPlace(int done, int total) {
  const CProject* project = GetApplicationState().project.get();
  if (!project) return;
  const auto& app = GetApplicationState();
  LangWindow texts;
  texts.LoadWindowTexts(vellamora::kMailJobTextSection, app.currentLanguage, app.defaultLanguage);
  std::wstring caption = texts.GetLangText(vellamora::kJobProgressCaptionText);
  if (caption == L"EMPTY") caption = L"%1 - %2 / %3";
  SetTitle(ToWx(vellamora::FillLanguageText(caption, {vellamora::ProjectCaption(project->ProjectPath, windowTitle_),
                                                       std::to_wstring(done), std::to_wstring(total)})));
  jobPlaceShown_ = true;
}

void CCorvantDlg::OnStop() { GetApplicationState().RequestMailJobStop(); }

void CCorvantDlg::EnableCommand(int menuCommand, int toolCommand, bool enable) {
  // The timer asks ten times a second: only a change reaches the toolkit.
  if (wxMenuBar* menuBar = GetMenuBar())
    if (wxMenuItem* item = menuBar->FindItem(WxIdOfCommand(menuCommand)); item && item->IsEnabled() != enable)
      item->Enable(enable);
  if (toolbar_ && toolCommand && toolbar_->GetToolEnabled(WxIdOfCommand(toolCommand)) != enable)
    toolbar_->EnableTool(WxIdOfCommand(toolCommand), enable);
}

void CCorvantDlg::UpdateSendStopButtons() {
  const CProject* project = GetApplicationState().project.get();
  if (!project || !pageSwitcher_) return;
  const auto& settings = *project->SettingsRecord;
  const auto& app = GetApplicationState();
  // Send waits for the running job to end; Stop is there only while a job that hears it runs.
  EnableCommand(vellamora::kCmdSend, vellamora::kToolSend,
                !app.mailJobs.IsRunning() && vellamora::SendAndStopEnabled(pageSwitcher_->GetCurrentPage(),
                                                                             settings.SmtpServer, settings.Pop3Server));
  EnableCommand(vellamora::kCmdStop, vellamora::kToolStop, app.StopCanAct());
}

void CCorvantDlg::UpdateUndoRedoState() {
  vellamora::ExtEdit* editor = MessageEditor();
  EnableCommand(vellamora::kCmdUndo, vellamora::kToolUndo, editor && editor->CanUndo());
  EnableCommand(vellamora::kCmdRedo, vellamora::kToolRedo, editor && editor->CanRedo());
}

void CCorvantDlg::MarkMessageEdited() {
  if (CProject* project = GetApplicationState().project.get()) {
    project->MessageChanged = 1;
    project->Saved = 0;
  }
}

namespace {
// The accelerators reach the window before any control: a text box with
// the focus keeps its own clipboard keys.
wxTextEntry* FocusedTextBox() {
  wxWindow* focus = wxWindow::FindFocus();
  return focus ? dynamic_cast<wxTextEntry*>(focus) : nullptr;
}
}  // namespace

void CCorvantDlg::OnEditCopy() {
  if (wxTextEntry* box = FocusedTextBox())
    box->Copy();
  else if (vellamora::ExtEdit* editor = MessageEditor())
    editor->CopySelection();
}

void CCorvantDlg::OnEditCut() {
  if (wxTextEntry* box = FocusedTextBox()) {
    box->Cut();
  } else if (vellamora::ExtEdit* editor = MessageEditor()) {
    editor->Cut();
    MarkMessageEdited();
  }
}

void CCorvantDlg::OnEditPaste() {
  if (wxTextEntry* box = FocusedTextBox()) {
    box->Paste();
  } else if (vellamora::ExtEdit* editor = MessageEditor()) {
    editor->Paste();
    MarkMessageEdited();
  }
}

void CCorvantDlg::OnEditUndo() {
  if (vellamora::ExtEdit* editor = MessageEditor(); editor && editor->Undo()) MarkMessageEdited();
  UpdateUndoRedoState();
}

void CCorvantDlg::OnEditRedo() {
  if (vellamora::ExtEdit* editor = MessageEditor(); editor && editor->Redo()) MarkMessageEdited();
  UpdateUndoRedoState();
}

void CCorvantDlg::OnUndoRedoChanged(wxCommandEvent&) { UpdateUndoRedoState(); }

void CCorvantDlg::OnTextEdited(wxCommandEvent& event) {
  MarkMessageEdited();
  event.Skip();
}

void CCorvantDlg::OnPrint() {
  vellamora::ExtEdit* editor = MessageEditor();
  const auto& options = GetApplicationState().options;
  if (!editor || !options) return;
  vellamora::PrintEditorText(this, editor->Model().Text(), vellamora::PrintFontOf(options->PrintFont), L"Vellamora");
}

void CCorvantDlg::OnReplace() {
  if (replaceDialog_ && replaceDialog_->GetHandle()) {
    replaceDialog_->SetFocus();
    return;
  }
  const auto& app = GetApplicationState();
  replaceDialog_ = new vellamora::CReplaceDlg;
  if (replaceDialog_->Create(this, app.currentLanguage, app.defaultLanguage)) {
    // A reopened dialog goes on from the last match.
    replaceDialog_->Session() = replaceSession_;
    replaceDialog_->Show();
    return;
  }
  delete replaceDialog_;
  replaceDialog_ = nullptr;
}

void CCorvantDlg::OnReplaceOne(vellamora::ReplaceRequestEvent& event) {
  std::unique_ptr<vellamora::ReplaceRequest> request = event.TakeRequest();
  vellamora::ExtEdit* editor = MessageEditor();
  if (!request || !editor || !replaceDialog_) return;
  // Nothing found: no message, the search starts again from the top.
  vellamora::FindNextInEditor(editor->Model(), *request, replaceDialog_->Session());
}

void CCorvantDlg::OnReplaceAll(vellamora::ReplaceRequestEvent& event) {
  std::unique_ptr<vellamora::ReplaceRequest> request = event.TakeRequest();
  vellamora::ExtEdit* editor = MessageEditor();
  if (!request || !editor || !replaceDialog_) return;
  const auto outcome = vellamora::ReplaceInEditor(editor->Model(), *request, replaceDialog_->Session());
  if (outcome.replaced > 0) MarkMessageEdited();
  // One box per press: the count, or for a single Replace that found nothing, that it found nothing.
  if (outcome.replaced == 0 && !request->replaceAll) {
    vellamora::GetNotifier().ShowMessage(GetLangText(kNotFoundText), GetLangText(kReplacedCountCaptionText),
                                         vellamora::kIconInformation);
    UpdateUndoRedoState();
    return;
  }
  std::wstring count = GetLangText(kReplacedCountText);
  if (const auto mark = count.find(L'%'); mark != std::wstring::npos)
    count.replace(mark, 1, std::to_wstring(outcome.replaced));
  vellamora::GetNotifier().ShowMessage(count, GetLangText(kReplacedCountCaptionText), vellamora::kIconInformation);
  UpdateUndoRedoState();
}

void CCorvantDlg::OnReplaceClose(vellamora::ReplaceRequestEvent&) {
  // Its search position stays with the main window for the next opening.
  if (replaceDialog_ && replaceDialog_->GetHandle()) {
    replaceSession_ = replaceDialog_->Session();
    replaceDialog_->Destroy();
    replaceDialog_ = nullptr;
  }
}

void CCorvantDlg::ApplyTableDialogTexts(const vellamora::TableDialogTexts& texts) {
  if (listCommands_) listCommands_->ApplyEditedTable(texts);
}

void CCorvantDlg::ServeQueue() {
  updateCheck_.Tick(vellamora::GetClock().SteadyMilliseconds());
  if (vellamora::TakeJobEndedMessage()) {
    if (progressBar_) progressBar_->SetValue(0);
    ShowProjectCaption();
  }
  vellamora::ServeMailerTextRequest();
  if (settings_) settings_->ServeUpdateCheck();
  // A job starts and ends on its own: Send and Stop follow it, and the
  // caption drops the place of a job that has ended.
  UpdateSendStopButtons();
  if (jobPlaceShown_ && !GetApplicationState().mailJobs.IsRunning()) {
    jobPlaceShown_ = false;
    ShowProjectCaption();
  }
  // Undo and Redo follow the editor's own notices (EVT_EXTEDIT_UNDO_CHANGED).
  GetApplicationState().ReleaseRetiredProjects();
}

void CCorvantDlg::OnTimer(wxTimerEvent&) { ServeQueue(); }

bool CCorvantDlg::RouteCommand(int command) {
  if (command >= vellamora::kCmdRecentFirst && command <= vellamora::kCmdRecentLast) {
    OpenRecentProject(command - vellamora::kCmdRecentFirst);
    return true;
  }
  vellamora::TableDialogTexts texts;
  if (vellamora::TakeTableDialogTexts(texts)) ApplyTableDialogTexts(texts);
  if (vellamora::TakeUpdateCheckMessage() && settings_) settings_->StartUpdateCheck();
  if ((listCommands_ && listCommands_->Route(command)) || (editorCommands_ && editorCommands_->Route(command)))
    return true;
  using namespace vellamora;
  switch (command) {
    case kCmdFileNew:
    case kToolFileNew: OnFileNew(); break;
    case kCmdFileOpen:
    case kToolFileOpen: OnFileOpen(); break;
    case kCmdFileSave:
    case kToolFileSave: OnFileSave(); break;
    case kCmdSaveAs: OnFileSaveAs(); break;
    case kCmdExit: OnAppExit(); break;
    case kCmdSend:
    case kToolSend: OnSend(); break;
    case kCmdReceive: OnReceive(); break;
    case kCmdPrintPreview: OnPrintPreview(); break;
    case kCmdViewMessages:
    case kViewMessagesMessage: OnViewMessages(); break;
    case kCmdStop:
    case kToolStop: OnStop(); break;
    case kCmdCopy:
    case kToolCopy: OnEditCopy(); break;
    case kCmdCut:
    case kToolCut: OnEditCut(); break;
    case kCmdPaste:
    case kToolPaste: OnEditPaste(); break;
    case kCmdUndo:
    case kToolUndo: OnEditUndo(); break;
    case kCmdRedo:
    case kToolRedo: OnEditRedo(); break;
    case kCmdPrint: OnPrint(); break;
    case kCmdReplace:
    case kToolReplace: OnReplace(); break;
    case kTabButton1: OnTabButton1(); break;
    case kCmdSendingTab: OnSendTab(); break;
    case kTabButton2: OnTabButton2(); break;
    case kCmdReceivingTab: OnReceiveTab(); break;
    case kTabButton3: OnTabButton3(); break;
    case kCmdFilteringTab: OnFilterTab(); break;
    case kCmdSettings:
    case kToolSettings: if (settings_) settings_->OnSettings(); break;
    case kCmdProjectSettings:
    case kToolProjectSettings: if (settings_) settings_->OnProjectSettings(); break;
    case kCmdLanguages: if (settings_) settings_->OnLanguages(); break;
    case kCmdAbout: if (settings_) settings_->OnAppAbout(); break;
    case kCmdProjectWizard: OnProjectWizard(); break;
    default: return false;
  }
  return true;
}

namespace {
// The list's selection mark: the selected row, else the focused one; -1 for none.
long SelectionMark(const wxListCtrl* list) {
  if (list == nullptr) return -1;
  const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  return selected >= 0 ? selected : list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}
}  // namespace

void CCorvantDlg::OnViewMessages() {
  using namespace vellamora;
  if (!pageSwitcher_) return;
  auto& app = GetApplicationState();
  const int page = pageSwitcher_->GetCurrentPage();
  std::string file;
  std::unique_ptr<TemporaryViewFile> temporary;
  if (page == 0) {
    CProject* project = app.project.get();
    if (project == nullptr) return;
    if (!project->HtmlSourceFile.empty()) project->MessageFile = project->HtmlSourceFile;
    file = WideToUtf8(project->MessageFile);
  } else {
    const wxListCtrl* list = page == 1 ? ReceivedList() : (tab3_ ? tab3_->FilteredList() : nullptr);
    const std::vector<std::wstring>& paths = page == 1 ? app.receivedMailPaths : app.filteredMailPaths;
    const long row = SelectionMark(list);
    if (row < 0 || static_cast<size_t>(row) >= paths.size()) return;
    temporary = TemporaryViewFile::Create();
    if (!temporary) return;
    const CProject* project = app.project.get();
    WriteMessageViewFile(std::filesystem::path(WideToUtf8(paths[static_cast<size_t>(row)])), temporary->Path(),
                         project ? project->SettingsRecord->SendEncodeName : std::wstring());
    file = temporary->Path().string();
  }
  CHTMLDlg viewer(this, app.currentLanguage, app.defaultLanguage);
  viewer.FilePath = file;
  viewer.DoModal();
}

void CCorvantDlg::OnCommand(wxCommandEvent& event) {
  const int command = vellamora::CommandOfWxId(event.GetId());
  // Commands of controls inside the pages are theirs.
  if (event.GetEventObject() && event.GetEventType() == wxEVT_TOGGLEBUTTON &&
      (command < vellamora::kTabButton1 || command > vellamora::kTabButton3)) {
    event.Skip();
    return;
  }
  // Delete and Ctrl+Delete typed in a text box or the message editor are the
  // box's keys: their accelerators' commands go on to it. Chosen from the
  // menu (the event comes from a menu), they are the window's.
  const bool fromMenu = wxDynamicCast(event.GetEventObject(), wxMenu) != nullptr;
  if (!fromMenu && (command == vellamora::kCmdDeleteRow || command == vellamora::kCmdDeleteAllRows) &&
      FocusTakesTypedKeys()) {
    event.Skip();
    return;
  }
  // A command nobody here takes goes on.
  if (!RouteCommand(command)) event.Skip();
}

bool CCorvantDlg::FocusTakesTypedKeys() const {
  wxWindow* focus = wxWindow::FindFocus();
  if (!focus) return false;
  if (dynamic_cast<wxTextEntryBase*>(focus) || dynamic_cast<wxTextAreaBase*>(focus)) return true;
  const wxWindow* editor = MessageEditor();
  for (const wxWindow* window = focus; editor && window; window = window->GetParent())
    if (window == editor) return true;
  return false;
}

void CCorvantDlg::OnClose(wxCloseEvent& event) {
  // Exit, Alt+F4 and the close box: changes not saved are not lost without a question.
  if (event.CanVeto() && !AskAboutUnsavedChanges()) {
    event.Veto();
    return;
  }
  closeRequested_ = true;
  // Nothing waits here: a send job ends before its next row, and a job that
  // waits for the window (a save, the mailer text) is let go.
  GetApplicationState().RequestMailJobStop();
  port_->Detach();
  if (replaceDialog_ && replaceDialog_->GetHandle()) replaceDialog_->Destroy();
  replaceDialog_ = nullptr;
  if (editorCommands_) editorCommands_->CloseDialogs();
  timer_.Stop();
  Destroy();
}

void CCorvantDlg::OnShowWindow(wxShowEvent& event) {
  event.Skip();
  if (event.IsShown() && !firstShown_) CallAfter(&CCorvantDlg::OnFirstShow);
}

void CCorvantDlg::OnFirstShow() {
  if (firstShown_) return;
  firstShown_ = true;
  auto& app = GetApplicationState();
  if (app.commandLine.empty()) return;
  app.Log("CCorvantDlg::OnShowWindow OpenFileCMD");
  pathToOpen_ = app.commandLine;
  hasPathToOpen_ = true;
  OnFileOpen();
  hasPathToOpen_ = false;
  pathToOpen_.clear();
}

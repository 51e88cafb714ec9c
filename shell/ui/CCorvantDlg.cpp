#include "shell/ui/CCorvantDlg.h"

#include <wx/accel.h>
#include <wx/dcclient.h>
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

#include "foundation/Services.h"
#include "foundation/ThreadAllocationModes.h"
#include "foundation/ui/WxText.h"
#include "platform/Utf8.h"
#include "shell/ApplicationState.h"
#include "shell/MenuCommandIds.h"
#include "shell/ColumnWidths.h"
#include "shell/UpdateCheck.h"
#include "foundation/CLanguageItem.h"
#include "foundation/LanguageText.h"
#include "transport/MailJobTexts.h"
#include "datasource/DbValue.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/CorvantMainTab2.h"
#include "shell/ui/CorvantMainTab3.h"
#include "shell/ui/CFindDlg.h"
#include "shell/ui/MenuCommandTable.h"
#include "shell/ui/MainWindowPort.h"
#include "shell/ui/RecipientListCommands.h"
#include "shell/ui/SettingsCommands.h"
#include "editors/ui/CReplaceDlg.h"
#include "editors/ui/ExtEdit.h"
#include "project/CProject.h"
#include "transport/MailJob.h"

using vellamora::GetApplicationState;
using vellamora::WxIdOfCommand;

namespace {

CCorvantDlg* g_mainWindow = nullptr;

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
class MainWindowTextTarget : public ControlTextTarget {
 public:
  explicit MainWindowTextTarget(wxWindow* window) : window_(window) {}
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
  Bind(wxEVT_ACTIVATE, &CCorvantDlg::OnActivate, this);
  Bind(vellamora::EVT_EXTEDIT_UNDO_CHANGED, &CCorvantDlg::OnUndoRedoChanged, this);
  Bind(vellamora::EVT_EXTEDIT_TEXT_EDITED, &CCorvantDlg::OnTextEdited, this);
  Bind(vellamora::EVT_REPLACE_FIND_NEXT, &CCorvantDlg::OnReplaceOne, this);
  Bind(vellamora::EVT_REPLACE_REPLACE, &CCorvantDlg::OnReplaceAll, this);
  Bind(vellamora::EVT_REPLACE_CLOSE, &CCorvantDlg::OnReplaceClose, this);
  Bind(EVT_FIND_NEXT, &CCorvantDlg::OnFindNext, this);
  Bind(EVT_FIND_CLOSE, &CCorvantDlg::OnFindClose, this);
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
  for (int i = 0; i < 3; ++i) tabButtons_[i] = wxDynamicCast(FindWindow(vellamora::kTabButton1 + i), wxToggleButton);
  if (client_) {
    client_->Bind(wxEVT_SIZE, &CCorvantDlg::OnSize, this);
    client_->Bind(wxEVT_PAINT, &CCorvantDlg::OnPaint, this);
  }
  return client_ != nullptr;
}

void CCorvantDlg::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(client_);
  PreparePaintDC(dc);
  if (!IsIconized()) return;
  const wxIcon icon = OnQueryDragIcon();
  if (!icon.IsOk()) return;
  const wxSize area = client_->GetClientSize();
  dc.DrawIcon(icon, (area.x - icon.GetWidth() + 1) / 2, (area.y - icon.GetHeight() + 1) / 2);
}

int CCorvantDlg::PreparePaintDC(wxDC& dc) {
  const int previous = dc.GetBackgroundMode();
  dc.SetTextForeground(*wxBLUE);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  return previous;
}

wxIcon CCorvantDlg::OnQueryDragIcon() const { return icons_.IsEmpty() ? wxIcon() : icons_.GetIcon(wxDefaultSize); }

void CCorvantDlg::OnActivate(wxActivateEvent& event) {
  event.Skip();
  if (event.GetActive()) RepaintCurrentTab();
}

std::wstring CCorvantDlg::GetRunningVersionText() { return vellamora::RunningVersionText(); }

bool CCorvantDlg::QueryLatestVersion(const vellamora::UpdateCheck& check) const {
  const auto latest = check.Result();
  return latest && vellamora::IsNewerVersion(latest->version, GetRunningVersionText());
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
    int modifiers =
        (entry.control ? wxACCEL_CTRL : 0) | (entry.shift ? wxACCEL_SHIFT : 0) | (entry.alt ? wxACCEL_ALT : 0);
    accelerators.emplace_back(modifiers, KeyCodeOf(entry), WxIdOfCommand(entry.command));
  }
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(accelerators.size()), accelerators.data()));

  for (const char* name : {"icon134.png", "icon134-16.png"}) {
    wxBitmap bitmap = LoadImage(name);
    if (bitmap.IsOk()) {
      wxIcon icon;
      icon.CopyFromBitmap(bitmap);
      icons_.AddIcon(icon);
    }
  }
  if (!icons_.IsEmpty()) SetIcons(icons_);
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

  const char* icons247[3][2] = {
      {"icon249.png", "icon247.png"}, {"icon248.png", "icon246.png"}, {"icon1294.png", "icon1295.png"}};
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
  pageSwitcher_->ShowPage(vellamora::kSendingTab);
  listCommands_->LoadStoredMailList();
  listCommands_->LoadFilteredMailList();
  app.Log("CCorvantDlg::OnInitDialog ReadMail");
  UpdateUndoRedoState();
  OnShowTab1();
  app.Log("CCorvantDlg::OnInitDialog UpdateStateUndoRedo");
  timer_.Start(100);
  SetFocus();
  if (tab1_) tab1_->SetFocus();
  if (vellamora::ExtEdit* editor = MessageEditor()) editor->Refresh();
  app.Log("CCorvantDlg::OnInitDialog Finish");
  ProcessAllocationModes().SetDefaultKind(kGlobalMemoryKind);
  return true;
}

bool CCorvantDlg::CreateToolbar() {
  toolbar_ =
      new wxToolBar(client_, wxID_ANY, wxPoint(0, 0), wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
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

  MainWindowTextTarget page1(tab1_);
  const std::pair<int, int> pageTexts[] = {{1005, 5}, {1009, 6},  {1012, 7},  {1007, 8},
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

void CCorvantDlg::PlaceTabButtons() {
  if (!tabButtons_[0] || !tabButtons_[1] || !tabButtons_[2]) return;
  // Below the toolbar, which the toolkit may draw taller than 28 pixels.
  const int y = std::max(30, toolbar_ ? toolbar_->GetRect().GetBottom() + 2 : 0);
  tabButtons_[0]->Move(10, y);
  tabButtons_[1]->Move(tabButtons_[1]->GetSize().x + 20, y);
  tabButtons_[2]->Move(tabButtons_[1]->GetSize().x + tabButtons_[2]->GetSize().x + 30, y);
}


void CCorvantDlg::ShowProjectCaption() {
  if (const CProject* project = GetApplicationState().project.get())
    SetTitle(ToWx(vellamora::ProjectCaption(project->ProjectPath, windowTitle_)));
}


vellamora::ExtEdit* CCorvantDlg::MessageEditor() const { return tab1_ ? tab1_->MessageEditor() : nullptr; }

void CCorvantDlg::RefreshView() {
  if (!pageSwitcher_) return;
  if (pageSwitcher_->GetCurrentPage() == vellamora::kSendingTab) OnShowTab1();
  if (pageSwitcher_->GetCurrentPage() == vellamora::kReceivingTab) OnShowTab2();
}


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
    for (int j = 0; j < project->Recipients.GetColumnCount(); ++j)
      names.push_back(project->Recipients.GetColumnName(j));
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
  EnableCommand(vellamora::kCmdUndo, vellamora::kToolUndo,
                (editor && editor->CanUndo()) || (listCommands_ && listCommands_->CanRestoreRows()));
  EnableCommand(vellamora::kCmdRedo, vellamora::kToolRedo, editor && editor->CanRedo());
}

void CCorvantDlg::MarkMessageEdited() {
  if (CProject* project = GetApplicationState().project.get()) {
    project->MessageChanged = 1;
    project->Saved = 0;
  }
}

void CCorvantDlg::OnUndoRedoChanged(wxCommandEvent&) { UpdateUndoRedoState(); }

void CCorvantDlg::OnTextEdited(wxCommandEvent& event) {
  MarkMessageEdited();
  event.Skip();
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
  vellamora::TableDialogTexts texts;
  if (vellamora::TakeTableDialogTexts(texts)) ApplyTableDialogTexts(texts);
  if (vellamora::TakeUpdateCheckMessage() && settings_) settings_->StartUpdateCheck();
  const vellamora::CommandBinding* binding = vellamora::FindCommandBinding(command);
  if (!binding) return false;
  binding->handler(*this, command);
  return true;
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
  CloseFindDialog();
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

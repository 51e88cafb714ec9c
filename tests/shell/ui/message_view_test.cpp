// View messages from the main window as a user asks for it: F7 on a received
// message and a double click in the filtered list open the message viewer on
// the message's text part, which goes away with the viewer.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/webview.h>

#include <X11/keysym.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <wx/image.h>
#include <string>

#include "RunningProgram.h"
#include "UserDriver.h"
#include "editors/ui/CBFViewerCtrl.h"
#include "editors/ui/CHTMLDlg.h"
#include "foundation/LangWindow.h"
#include "foundation/Services.h"
#include "transport/JobReport.h"
#include "platform/Utf8.h"
#include "shell/MainWindowCommands.h"
#include "shell/ui/CPageSwitcher.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab3.h"
#include "shell/ui/MainWindowPort.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

class MessageView : public RunningProgramTest {
 protected:
  // The tab chosen from the View menu.
  void ShowTab(int command) {
    Window()->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(command)));
  }
};

const std::vector<std::wstring> kCells = {L"shop@example.test", L"me@example.test", L"Prices", L"today", L"shop", L"1"};

// The viewer the main window runs, once it is on the screen.
CHTMLDlg* ShownViewer() {
  return OnInterfaceThread<CHTMLDlg*>([]() -> CHTMLDlg* {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* viewer = dynamic_cast<CHTMLDlg*>(window); viewer && viewer->IsShownOnScreen()) return viewer;
    return nullptr;
  });
}

bool NoViewFilesLeft(const fs::path& folder) {
  if (!fs::exists(folder)) return true;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("viewmail", 0) == 0) return false;
  return true;
}

// Screenshots of the area until one holds dark pixels of text; false when none does within the bound.
bool ShowsText(const std::string& name, const wxRect& area) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    wxImage image;
    if (image.LoadFile(SaveScreenArea(name, area).string(), wxBITMAP_TYPE_PNG)) {
      int dark = 0;
      for (int y = 0; y < image.GetHeight(); y += 2)
        for (int x = 0; x < image.GetWidth(); x += 2)
          if (image.GetRed(x, y) < 80 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80) ++dark;
      if (dark > 20) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A row's centre on the screen.
wxPoint RowCentre(wxListCtrl* list, long row) {
  return OnInterfaceThread<wxPoint>([list, row] {
    wxRect rect;
    list->GetItemRect(row, rect);
    return list->ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2));
  });
}

// Where the list and its row stand, for a failure's message.
std::string Placement(wxListCtrl* list, long row) {
  return OnInterfaceThread<std::string>([list, row] {
    wxRect rect;
    list->GetItemRect(row, rect);
    const wxRect screen = list->GetScreenRect();
    const wxSize client = list->GetClientSize();
    char text[200];
    std::snprintf(text, sizeof text, "list at %d,%d size %dx%d client %dx%d; row %d,%d %dx%d; shown %d", screen.x,
                  screen.y, screen.width, screen.height, client.x, client.y, rect.x, rect.y, rect.width, rect.height,
                  list->IsShownOnScreen() ? 1 : 0);
    return std::string(text);
  });
}

}  // namespace

TEST_F(MessageView, F7OnAReceivedMessageShowsItsHtmlPart) {
  Start(L"english.xml");
  if (HasFatalFailure()) return;
  const fs::path stored = Home().Root() / "Check" / "1.txt";
  WriteFileBytes(stored,
                 "From: shop@example.test\r\nSubject: Prices\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
                 "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain text part\r\n"
                 "--b1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                 "<html><head><meta charset=\"windows-1251\"></head><body><h1>\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0 5 \xE2\x82\xAC</h1>"
                 "</body></html>\r\n--b1--\r\n");
  Window()->MainPort().InsertReceivedMailRow(0, kCells, Utf8ToWide(stored.string()));
  wxListCtrl* list = Window()->ReceivedList();
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  ShowTab(kCmdReceivingTab);
  ASSERT_TRUE(PumpUntil([&] { return Window()->PageSwitcher()->GetCurrentPage() == 1 && list->IsShownOnScreen(); }));

  const fs::path temp = GetPaths().TempRoot();
  UserThread user([&](XKeyboard& keyboard) {
    // A click that a loaded machine loses is given once more, as a user would.
    const std::string before = Placement(list, 0);
    wxPoint row;
    bool selected = false;
    for (int attempt = 0; attempt < 2 && !selected; ++attempt) {
      row = RowCentre(list, 0);
      keyboard.Click(row.x, row.y);
      selected = WaitOnInterface([&] { return list->GetItemState(0, wxLIST_STATE_SELECTED) != 0; },
                                 std::chrono::seconds(5));
    }
    EXPECT_TRUE(selected) << "clicked " << row.x << "," << row.y << " with " << before << "; now " << Placement(list, 0);
    keyboard.PressKeySymbol(XK_F7);
    CHTMLDlg* viewer = nullptr;
    ASSERT_TRUE(WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(20)));
    EXPECT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(20)));
    EXPECT_EQ(OnInterfaceThread<int>([&] { return viewer->Mode(); }), CHTMLDlg::kHtmlMode);
    EXPECT_EQ(OnInterfaceThread<wxString>([&] { return viewer->GetTitle(); }), "View message");
    const wxString source = OnInterfaceThread<wxString>([&] { return viewer->Browser()->GetPageSource(); });
    EXPECT_NE(source.Find(wxString::FromUTF8("Цена 5 €")), wxNOT_FOUND) << source;
    EXPECT_FALSE(NoViewFilesLeft(temp)) << "the message's text waits in a temporary file";
    EXPECT_TRUE(ShowsText("message_view_f7.png", ScreenRect(viewer))) << "the page is drawn";
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
  });
  user.Join();
  EXPECT_TRUE(NoViewFilesLeft(temp));
  EXPECT_TRUE(fs::exists(stored)) << "the stored message stays";
}

TEST_F(MessageView, ADoubleClickInTheFilteredListShowsAPlainMessageAsText) {
  Start(L"russian.xml");
  if (HasFatalFailure()) return;
  const fs::path stored = Home().Root() / "Filtered" / "a.txt";
  WriteFileBytes(stored, "From: shop@example.test\r\nSubject: Total\r\n\r\nTotal: 5\r\nThanks\r\n");
  Window()->MainPort().AppendFilteredMailRow(kCells, Utf8ToWide(stored.string()));
  CorvantMainTab3* tab = Window()->FilteringTab();
  wxListCtrl* list = tab->FilteredList();
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  ShowTab(kCmdFilteringTab);
  ASSERT_TRUE(PumpUntil([&] { return Window()->PageSwitcher()->GetCurrentPage() == 2 && list->IsShownOnScreen(); }));
  EXPECT_EQ(list->GetId(), CorvantMainTab3::kFilteredListId);

  UserThread user([&](XKeyboard& keyboard) {
    // Two clicks a loaded machine spreads wider than the double-click time are
    // two single clicks: the user then double-clicks again.
    CHTMLDlg* viewer = nullptr;
    for (int attempt = 0; attempt < 3 && !viewer; ++attempt) {
      const wxPoint row = RowCentre(list, 0);
      keyboard.Click(row.x, row.y);
      keyboard.Click(row.x, row.y);
      WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(7));
    }
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(OnInterfaceThread<int>([&] { return viewer->Mode(); }), CHTMLDlg::kTextMode);
    EXPECT_EQ(OnInterfaceThread<wxString>([&] { return viewer->GetTitle(); }), wxString::FromUTF8("Просмотр письма"));
    EXPECT_EQ(OnInterfaceThread<size_t>([&] { return viewer->Viewer()->Handler()->Records().size(); }), 2u);
    SaveScreenArea("message_view_filtered.png", ScreenRect(viewer));
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
  });
  user.Join();
}

TEST_F(MessageView, AJobsReportPageShowsInTheViewerUnderTheMainWindowsTitle) {
  Start(L"russian.xml");
  if (HasFatalFailure()) return;
  LangWindow main;
  main.LoadWindowTexts(L"main", App().currentLanguage, App().defaultLanguage);
  JobReport report;
  report.mode = 2;
  report.pageTitle = main.GetLangText(kJobReportPageTitleText);
  report.labels = {L"Отправлено", L"Ошибок", L"Адреса", L"Ошибки"};
  report.doneList = {"anna@example.test", "<script>document.title='x'</script>@example.test"};
  report.failedList = {"nobody@example.test"};
  const fs::path temp = GetPaths().TempRoot();
  // The job's worker asks for the page and waits until it has been closed.
  std::thread job([&] { ShowJobReport(report); });
  UserThread user([&](XKeyboard& keyboard) {
    CHTMLDlg* viewer = nullptr;
    ASSERT_TRUE(WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(20)));
    EXPECT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(20)));
    EXPECT_EQ(OnInterfaceThread<int>([&] { return viewer->Mode(); }), CHTMLDlg::kHtmlMode);
    EXPECT_EQ(OnInterfaceThread<wxString>([&] { return viewer->GetTitle(); }), wxString(report.pageTitle));
    const wxString source = OnInterfaceThread<wxString>([&] { return viewer->Browser()->GetPageSource(); });
    EXPECT_NE(source.Find("anna@example.test"), wxNOT_FOUND) << source;
    EXPECT_EQ(source.Find("<script>"), wxNOT_FOUND) << "addresses are shown, not run";
    EXPECT_TRUE(ShowsText("job_report_page.png", ScreenRect(viewer)));
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
  });
  user.Join();
  job.join();
  for (const auto& entry : fs::directory_iterator(temp))
    EXPECT_NE(entry.path().filename().string().rfind("report_", 0), 0u) << "the page goes when it is closed";
}

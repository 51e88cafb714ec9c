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

#include "support/ui/RunningProgram.h"
#include "support/ui/RunningProgramWithFileDialogs.h"
#include "support/shell/ScriptEndLetters.h"
#include "support/shell/ShellTestSupport.h"
#include "shell/MessageViewFile.h"
#include "datasource/RecipientListImport.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/UserTextFiles.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "shell/ui/CorvantMainTab1.h"
#include "support/ui/UserDriver.h"
#include "support/ScreenPixels.h"
#include "editors/ui/CBFViewerCtrl.h"
#include "editors/ui/CHTMLDlg.h"
#include "foundation/LangWindow.h"
#include "foundation/Services.h"
#include "transport/JobReport.h"
#include "platform/Utf8.h"
#include "shell/MainWindowCommands.h"
#include "foundation/ui/CPageSwitcher.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab3.h"
#include "shell/ui/MainWindowPort.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

const std::vector<std::wstring> kCells = {L"shop@example.test", L"me@example.test", L"Prices", L"today", L"shop", L"1"};

class MessageView : public RunningProgramWithFileDialogs<ChosenFile> {
 protected:
  // The tab chosen from the View menu.
  void ShowTab(int command) {
    Window()->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(command)));
  }
  // The stored message alone in the received-mail list, its tab shown.
  void ListAlone(const fs::path& stored) {
    wxListCtrl* list = Window()->ReceivedList();
    OnInterfaceThread<bool>([&] { return list->DeleteAllItems(); });
    Window()->MainPort().InsertReceivedMailRow(0, kCells, Utf8ToWide(stored.string()));
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
    ShowTab(kCmdReceivingTab);
    ASSERT_TRUE(PumpUntil([&] { return Window()->PageSwitcher()->GetCurrentPage() == 1 && list->IsShownOnScreen(); }));
  }
  // A text of the window section "main" in the language the program runs in.
  std::wstring MainText(int n) {
    LangWindow main;
    main.LoadWindowTexts(L"main", App().currentLanguage, App().defaultLanguage);
    return main.GetLangText(n);
  }
};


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

// A row's area on the screen.
wxRect RowOnScreen(wxListCtrl* list, long row) {
  return OnInterfaceThread<wxRect>([list, row] {
    wxRect rect;
    list->GetItemRect(row, rect);
    return wxRect(list->ClientToScreen(rect.GetPosition()), rect.GetSize());
  });
}

// A point in a row's first cell on the screen.
wxPoint RowCentre(wxListCtrl* list, long row) {
  const wxRect rect = RowOnScreen(list, row);
  return rect.GetPosition() + wxPoint(20, rect.height / 2);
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

// Counts the presses of the left button that reach the list, to tell a click
// the list never received from one it received and did not act on.
class PressCounter {
 public:
  explicit PressCounter(wxListCtrl* list) : list_(list) { list_->Bind(wxEVT_LEFT_DOWN, &PressCounter::OnPress, this); }
  ~PressCounter() { list_->Unbind(wxEVT_LEFT_DOWN, &PressCounter::OnPress, this); }
  int Count() const { return count_; }

 private:
  void OnPress(wxMouseEvent& event) {
    ++count_;
    event.Skip();
  }
  wxListCtrl* list_;
  int count_ = 0;
};

// The page the viewer shows, once it has loaded.
wxString PageSource(CHTMLDlg* viewer) {
  return OnInterfaceThread<wxString>([&] { return viewer->Browser()->GetPageSource(); });
}

// On the user's thread: the main window has the keyboard and the X server
// shows the row's text where the user is about to click it.
bool WaitForRowOnScreen(XKeyboard& keyboard, wxWindow* window, wxListCtrl* list, long row, const std::string& picture) {
  if (!WaitForShownWindow(keyboard, window)) {
    ADD_FAILURE() << "the main window never showed";
    return false;
  }
  if (SaveScreenAreaOnceDrawn(picture, RowOnScreen(list, row))) return true;
  ADD_FAILURE() << "the row is not drawn: " << Placement(list, row);
  return false;
}

// On the user's thread: a click on a row shown on the screen until the list
// has received it, given once more when a loaded machine loses it. True once
// the row is selected.
bool ClickToSelect(XKeyboard& keyboard, wxWindow* window, wxListCtrl* list, long row, const PressCounter& presses) {
  if (!WaitForRowOnScreen(keyboard, window, list, row, "message_view_received_row.png")) return false;
  const std::string before = Placement(list, row);
  wxPoint point;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int pressed = OnInterfaceThread<int>([&] { return presses.Count(); });
    point = RowCentre(list, row);
    keyboard.Click(point.x, point.y);
    if (!WaitOnInterface([&] { return presses.Count() > pressed; }, std::chrono::seconds(5))) continue;
    if (WaitOnInterface([&] { return list->GetItemState(row, wxLIST_STATE_SELECTED) != 0; })) return true;
    break;
  }
  ADD_FAILURE() << "clicked " << point.x << "," << point.y << " with " << before << "; now " << Placement(list, row)
                << "; presses received " << OnInterfaceThread<int>([&] { return presses.Count(); });
  return false;
}

// On the user's thread: the viewer that F7 opens on the list's first row,
// once its page has loaded; null, with the failure told, when it does not come.
CHTMLDlg* ViewerOfFirstRow(XKeyboard& keyboard, wxWindow* window, wxListCtrl* list, const PressCounter& presses) {
  EXPECT_TRUE(ClickToSelect(keyboard, window, list, 0, presses));
  keyboard.PressKeySymbol(XK_F7);
  CHTMLDlg* viewer = nullptr;
  if (!WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(20))) {
    ADD_FAILURE() << "no viewer came";
    return nullptr;
  }
  if (!WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(90))) {
    ADD_FAILURE() << "the viewer's page never loaded";
    return nullptr;
  }
  return viewer;
}

}  // namespace

TEST_F(MessageView, F7OnAReceivedMessageShowsItsHtmlPart) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  const fs::path stored = Home().Root() / "Check" / "1.txt";
  WriteFileBytes(
      stored,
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
  const PressCounter presses(list);
  UserThread user([&](XKeyboard& keyboard) {
    EXPECT_TRUE(ClickToSelect(keyboard, Window(), list, 0, presses));
    keyboard.PressKeySymbol(XK_F7);
    CHTMLDlg* viewer = nullptr;
    ASSERT_TRUE(WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(20)));
    EXPECT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(90)));
    EXPECT_EQ(OnInterfaceThread<int>([&] { return viewer->Mode(); }), CHTMLDlg::kHtmlMode);
    EXPECT_EQ(OnInterfaceThread<wxString>([&] { return viewer->GetTitle(); }), "View message");
    const wxString source = OnInterfaceThread<wxString>([&] { return viewer->Browser()->GetPageSource(); });
    EXPECT_NE(source.Find(wxString::FromUTF8("Цена 5 €")), wxNOT_FOUND) << source;
    EXPECT_FALSE(NoViewFilesLeft(temp)) << "the message's text waits in a temporary file";
    EXPECT_TRUE(SaveScreenAreaOnceDrawn("message_view_f7.png", ScreenRect(viewer))) << "the page is drawn";
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
  });
  user.Join();
  EXPECT_TRUE(NoViewFilesLeft(temp));
  EXPECT_TRUE(fs::exists(stored)) << "the stored message stays";
}

// A message that names no charset is shown in the open project's send
// charset, not always in windows-1251.
TEST_F(MessageView, AMessageWithoutACharsetIsShownInTheProjectsSendCharset) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  App().project->SettingsRecord->SendEncodeName = L"koi8-r";
  const fs::path stored = Home().Root() / "Check" / "2.txt";
  WriteFileBytes(stored,
                 "From: shop@example.test\r\nSubject: Prices\r\nContent-Type: text/html\r\n\r\n"
                 "<html><body><h1>\xE3\xC5\xCE\xC1 5</h1></body></html>\r\n");  // "Цена" in koi8-r
  Window()->MainPort().InsertReceivedMailRow(0, kCells, Utf8ToWide(stored.string()));
  wxListCtrl* list = Window()->ReceivedList();
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  ShowTab(kCmdReceivingTab);
  ASSERT_TRUE(PumpUntil([&] { return Window()->PageSwitcher()->GetCurrentPage() == 1 && list->IsShownOnScreen(); }));

  const PressCounter presses(list);
  UserThread user([&](XKeyboard& keyboard) {
    EXPECT_TRUE(ClickToSelect(keyboard, Window(), list, 0, presses));
    keyboard.PressKeySymbol(XK_F7);
    CHTMLDlg* viewer = nullptr;
    ASSERT_TRUE(WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(20)));
    EXPECT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(90)));
    const wxString source = OnInterfaceThread<wxString>([&] { return viewer->Browser()->GetPageSource(); });
    EXPECT_NE(source.Find(wxString::FromUTF8("Цена 5")), wxNOT_FOUND) << source;
    EXPECT_TRUE(SaveScreenAreaOnceDrawn("message_view_send_charset.png", ScreenRect(viewer))) << "the page is drawn";
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
  });
  user.Join();
}

// A letter with a text file attached: the viewer shows the letter's own text,
// decoded by its own charset with every character, and above it the fields
// the received-mail list shows, in the interface language.
TEST_F(MessageView, TheViewerShowsTheLettersBodyAndFieldsNotItsAttachment) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(Start(language));
    const fs::path stored = Home().Root() / "Check" / "letter.txt";
    WriteFileBytes(
        stored,
        "From: =?utf-8?B?0JDQvdC90LA=?= <anna@example.test>\r\nTo: =?koi8-r?B?8NLJ18XU?= <desk@example.test>\r\n"
        "Subject: =?utf-8?Q?=D0=9F=D1=80=D0=B0=D0=B9=D1=81?=\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0 100 \xE2\x82\xBD, \xE6\x97\xA5\xE6\x9C\xAC\r\n"
        "--m\r\nContent-Type: text/plain; name=\"prices.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"prices.txt\"\r\n\r\n"
        "\xCF\xF0\xE0\xE9\xF1-\xEB\xE8\xF1\xF2\r\n--m--\r\n");
    Window()->MainPort().InsertReceivedMailRow(0, kCells, Utf8ToWide(stored.string()));
    wxListCtrl* list = Window()->ReceivedList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
    ShowTab(kCmdReceivingTab);
    ASSERT_TRUE(PumpUntil([&] { return Window()->PageSwitcher()->GetCurrentPage() == 1 && list->IsShownOnScreen(); }));
    const std::wstring fields[][2] = {{MainText(97), L"Анна &lt;anna@example.test&gt;"},
                                      {MainText(98), L"Привет &lt;desk@example.test&gt;"},
                                      {MainText(99), L"Прайс"},
                                      {MainText(100), L"Mon, 14 Dec 2026 10:00:00 +0000"}};
    const PressCounter presses(list);
    UserThread user([&](XKeyboard& keyboard) {
      EXPECT_TRUE(ClickToSelect(keyboard, Window(), list, 0, presses));
      keyboard.PressKeySymbol(XK_F7);
      CHTMLDlg* viewer = nullptr;
      ASSERT_TRUE(WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(20)));
      ASSERT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(20)));
      const wxString source = PageSource(viewer);
      EXPECT_NE(source.Find(wxString::FromUTF8("Цена 100 ₽, 日本")), wxNOT_FOUND) << source;
      EXPECT_EQ(source.Find(wxString::FromUTF8("Прайс-лист")), wxNOT_FOUND) << "the attachment is not the text";
      for (const auto& field : fields)
        EXPECT_NE(source.Find(wxString(field[0] + L"</th><td>" + field[1] + L"</td>")), wxNOT_FOUND)
            << WideToUtf8(field[0]) << "\n"
            << source;
      EXPECT_TRUE(SaveScreenAreaOnceDrawn(
          std::string("message_view_letter_") + (language[0] == L'r' ? "ru" : "en") + ".png", ScreenRect(viewer)));
      keyboard.PressKeySymbol(XK_Escape);
      EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
    });
    user.Join();
    EXPECT_TRUE(fs::exists(stored)) << "the stored message stays";
  }
}

// A letter that hides "<body" in its title, a style, a comment and an
// attribute, and shows a "From:" line of its own in a red block: on the
// screen the fields of the list row still stand above that block, as they
// stand above a letter without such tricks.
TEST_F(MessageView, ALettersOwnFromLineShowsBelowTheFields) {
  const std::string forged =
      "<p style=\"margin:0;height:80px;background:#ff0000;color:#ffffff\">From: boss@bank.test</p>"
      "<p>Pay today.</p></body></html>\r\n";
  const std::string letters[] = {
      "<html><head></head><body style=\"margin:0\">" + forged,
      "<html><head><title>Bank <body></title><style>/* <body> */ body { margin: 0 }</style>"
      "<meta name=\"note\" content=\"<body>\"><!-- <body> --></head><body>" +
          forged,
  };
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(Start(language));
    // Where the red block begins on the screen, below the top of the page.
    std::vector<int> redTops;
    for (const std::string& letter : letters) {
      const fs::path stored = Home().Root() / "Check" / ("forged" + std::to_string(redTops.size()) + ".txt");
      WriteFileBytes(
          stored,
          "From: shop@example.test\r\nSubject: Prices\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + letter);
      ASSERT_NO_FATAL_FAILURE(ListAlone(stored));
      wxListCtrl* list = Window()->ReceivedList();
      const PressCounter presses(list);
      UserThread user([&](XKeyboard& keyboard) {
        CHTMLDlg* viewer = ViewerOfFirstRow(keyboard, Window(), list, presses);
        ASSERT_NE(viewer, nullptr);
        const wxRect page = ScreenRect(viewer->Browser());
        const auto firstRedRow = [](const wxImage& image) {
          for (int y = 0; y < image.GetHeight(); ++y) {
            int red = 0;
            for (int x = 0; x < image.GetWidth(); ++x)
              if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60) ++red;
            if (red > image.GetWidth() / 2) return y;
          }
          return -1;
        };
        const wxImage shown = SettledScreen(
            page, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); },
            [&](const wxImage& image) { return firstRedRow(image) >= 0; });
        SaveArtifact(shown, "message_view_forged_" + std::to_string(redTops.size()) + "_" +
                                (language[0] == L'r' ? "ru" : "en") + ".png");
        const int top = firstRedRow(shown);
        EXPECT_GE(top, 0) << "the letter's block shows";
        // Above it, the fields' dark text.
        int ink = 0;
        for (int y = 0; y < std::max(top, 0); ++y)
          for (int x = 0; x < shown.GetWidth(); ++x)
            if (shown.GetRed(x, y) < 80 && shown.GetGreen(x, y) < 80 && shown.GetBlue(x, y) < 80) ++ink;
        EXPECT_GT(ink, 50) << "the fields stand above the letter's own lines";
        redTops.push_back(top);
        keyboard.PressKeySymbol(XK_Escape);
        EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
      });
      user.Join();
    }
    ASSERT_EQ(redTops.size(), 2u);
    EXPECT_EQ(redTops[1], redTops[0]) << "the letter's tricks move the fields nowhere";
  }
}

// Letters whose scripts keep a browser inside them past their first
// "</script>" (an "<!--" and then a "<script" in the script's text), or never
// end: the viewer's own engine, scripts off as ever, finds the fields' texts
// on the page it shows, in either language. A reader that ended each script
// at its first "</script>" put the fields into the script, where none shows.
TEST_F(MessageView, ALettersScriptCannotHideTheFields) {
  const std::string letters[] = {
      "<html><head><script><!--<script></script></head><body><p>Pay today.</p></body></html>\r\n",
      "<html><head><SCRIPT><!--<script><script></SCRIPT></head><body>From: boss@bank.test</script ></head>"
      "<body><p>Pay today.</p></body></html>\r\n",
      "<html><head><script>var a = 1;<!--</head><body><p>Pay today.</p></body></html>\r\n",
      "<html><head><script><!--<script/></script></script/ x=\"</head><body>\"></head><body><p>Pay today.</p>"
      "</body></html>\r\n",
  };
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(Start(language));
    int n = 0;
    for (const std::string& letter : letters) {
      SCOPED_TRACE(letter);
      const fs::path stored = Home().Root() / "Check" / ("script" + std::to_string(n++) + ".txt");
      WriteFileBytes(stored,
                     "From: shop@example.test\r\nTo: me@example.test\r\nSubject: Prices\r\n"
                     "Content-Type: text/html; charset=utf-8\r\n\r\n" +
                         letter);
      ASSERT_NO_FATAL_FAILURE(ListAlone(stored));
      wxListCtrl* list = Window()->ReceivedList();
      const std::wstring subjectCaption = MainText(99);
      const PressCounter presses(list);
      UserThread user([&](XKeyboard& keyboard) {
        CHTMLDlg* viewer = ViewerOfFirstRow(keyboard, Window(), list, presses);
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(OnInterfaceThread<bool>([&] { return viewer->ScriptsOff(); }));
        // The engine's search finds text it lays out, never the text of a script.
        for (const std::wstring& text : {std::wstring(L"shop@example.test"), std::wstring(L"me@example.test"),
                                         std::wstring(L"Prices"), subjectCaption}) {
          const long found = OnInterfaceThread<long>([&] { return viewer->Browser()->Find(wxString(text)); });
          EXPECT_GE(found, 1) << WideToUtf8(text) << " is not on the page";
        }
        EXPECT_TRUE(SaveScreenAreaOnceDrawn(
            "message_view_script_" + std::to_string(n) + "_" + (language[0] == L'r' ? "ru" : "en") + ".png",
            ScreenRect(viewer)));
        keyboard.PressKeySymbol(XK_Escape);
        EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
      });
      user.Join();
    }
  }
}

// Every letter of the table that plays with its script's end, shown by the
// viewer itself: its engine lays out the fields' texts, and finds them.
TEST_F(MessageView, TheViewersEngineShowsTheFieldsBesideEveryScriptEnd) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  int n = 0;
  for (const std::wstring letter : ScriptEndLetters()) {
    SCOPED_TRACE(WideToUtf8(letter));
    ShownMessage shown;
    shown.html = true;
    shown.fields = {{L"From", L"shop@example.test"}, {L"To", L"me@example.test"}, {L"Subject", L"Prices"}};
    shown.text = letter;
    shown.text.erase(shown.text.find(L'@'), 1);
    const fs::path file = Home().Root() / ("viewmail" + std::to_string(n++) + ".htm");
    ASSERT_TRUE(WriteMessageViewPage(shown, file));
    CHTMLDlg viewer(Window(), App().currentLanguage, App().defaultLanguage);
    viewer.FilePath = file.string();
    bool checked = false;
    viewer.CallAfter([&] {
      if (PumpUntil([&] { return viewer.PageLoaded(); }, std::chrono::seconds(90))) {
        for (const wchar_t* text : {L"shop@example.test", L"me@example.test", L"Prices"})
          EXPECT_GE(viewer.Browser()->Find(wxString(text)), 1) << WideToUtf8(text) << " is not on the page";
        // The letter's own "From: boss" stands in its script or a tag: the trick works in the engine.
        EXPECT_LT(viewer.Browser()->Find("boss"), 1);
        checked = true;
      }
      viewer.EndModal(wxID_CANCEL);
    });
    viewer.DoModal();
    EXPECT_TRUE(checked) << "the page never loaded";
  }
}

// F7 on the sending tab: the message as it goes to the selected recipient,
// its fields filled, after F11 took it from a UTF-8 file.
TEST_F(MessageView, F7OnTheSendingTabShowsTheMessageOfTheSelectedRecipient) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(Start(language));
    CProject& project = *App().project;
    auto* tab = static_cast<CorvantMainTab1*>(Window()->Page(0));
    project.Recipients.Clear();
    LoadRecipientTable(project.Recipients,
                       WideToUtf8(L"Имя;EMail\r\nАнна;anna@example.test\r\nБорис;boris@example.test\r\n"), L";", false,
                       -1, -1, kUtf8CodePage);
    project.SettingsRecord->NameColumnIndex = 0;
    project.SettingsRecord->EMailColumnIndex = 1;
    project.SettingsRecord->Name = L"Shop";
    project.SettingsRecord->EMail = L"shop@example.test";
    project.Subject = L"Цены для {%!Имя%}";
    tab->RefreshFromProject();
    const fs::path letter = Home().Root() / "letter.txt";
    WriteFileBytes(letter, WideToUtf8(L"Здравствуйте, {%!Имя%}! Цена 100 ₽, 日本.\r\n"));
    files_.path = Utf8ToWide(letter.string());
    wxListCtrl* list = tab->RecipientList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 2; }));

    const PressCounter presses(list);
    UserThread user([&](XKeyboard& keyboard) {
      ASSERT_TRUE(WaitForShownWindow(keyboard, Window()));
      keyboard.PressKeySymbol(XK_F11);
      ASSERT_TRUE(WaitOnInterface([&] {
        return tab->MessageEditor()->GetText().find(L"Цена 100 ₽, 日本") != std::wstring::npos;
      })) << "F11 took no message";
      EXPECT_TRUE(ClickToSelect(keyboard, Window(), list, 1, presses));
      keyboard.PressKeySymbol(XK_F7);
      CHTMLDlg* viewer = nullptr;
      ASSERT_TRUE(WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(20)));
      ASSERT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(20)));
      const wxString source = PageSource(viewer);
      EXPECT_NE(source.Find(wxString::FromUTF8("Здравствуйте, Борис! Цена 100 ₽, 日本.")),
                wxNOT_FOUND)
          << source;
      EXPECT_EQ(source.Find("{%"), wxNOT_FOUND) << "every field filled";
      EXPECT_NE(source.Find(wxString(MainText(98) + L"</th><td>Борис &lt;boris@example.test&gt;</td>")), wxNOT_FOUND)
          << source;
      EXPECT_NE(source.Find(wxString(MainText(99) + L"</th><td>Цены для Борис</td>")), wxNOT_FOUND) << source;
      EXPECT_TRUE(SaveScreenAreaOnceDrawn(
          std::string("message_view_sending_") + (language[0] == L'r' ? "ru" : "en") + ".png", ScreenRect(viewer)));
      keyboard.PressKeySymbol(XK_Escape);
      EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
    });
    user.Join();
    EXPECT_EQ(ReadFileBytes(letter),
              WideToUtf8(L"Здравствуйте, {%!Имя%}! Цена 100 ₽, 日本.\r\n"));
  }
}

TEST_F(MessageView, ADoubleClickInTheFilteredListShowsAPlainMessageAsText) {
  ASSERT_NO_FATAL_FAILURE(Start(L"russian.xml"));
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
    ASSERT_TRUE(WaitForRowOnScreen(keyboard, Window(), list, 0, "message_view_filtered_row.png"));
    for (int attempt = 0; attempt < 3 && !viewer; ++attempt) {
      const wxPoint row = RowCentre(list, 0);
      keyboard.Click(row.x, row.y);
      keyboard.Click(row.x, row.y);
      WaitOnInterface([&] { return (viewer = ShownViewer()) != nullptr; }, std::chrono::seconds(7));
    }
    ASSERT_NE(viewer, nullptr);
    // The text as it stands, line by line, under the message's fields.
    EXPECT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(20)));
    EXPECT_EQ(OnInterfaceThread<wxString>([&] { return viewer->GetTitle(); }), wxString::FromUTF8("Просмотр письма"));
    const wxString source = PageSource(viewer);
    EXPECT_NE(source.Find("Total: 5\r\nThanks\r\n</pre>"), wxNOT_FOUND) << source;
    EXPECT_NE(source.Find(wxString::FromUTF8("Тема</th><td>Total</td>")), wxNOT_FOUND) << source;
    EXPECT_TRUE(SaveScreenAreaOnceDrawn("message_view_filtered.png", ScreenRect(viewer))) << "the page is drawn";
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
  });
  user.Join();
}

TEST_F(MessageView, AJobsReportPageShowsInTheViewerUnderTheMainWindowsTitle) {
  ASSERT_NO_FATAL_FAILURE(Start(L"russian.xml"));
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
    EXPECT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }, std::chrono::seconds(90)));
    EXPECT_EQ(OnInterfaceThread<int>([&] { return viewer->Mode(); }), CHTMLDlg::kHtmlMode);
    EXPECT_EQ(OnInterfaceThread<wxString>([&] { return viewer->GetTitle(); }), wxString(report.pageTitle));
    const wxString source = OnInterfaceThread<wxString>([&] { return viewer->Browser()->GetPageSource(); });
    EXPECT_NE(source.Find("anna@example.test"), wxNOT_FOUND) << source;
    EXPECT_EQ(source.Find("<script>"), wxNOT_FOUND) << "addresses are shown, not run";
    EXPECT_TRUE(SaveScreenAreaOnceDrawn("job_report_page.png", ScreenRect(viewer)));
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(WaitOnInterface([&] { return ShownViewer() == nullptr; }));
  });
  user.Join();
  job.join();
  for (const auto& entry : fs::directory_iterator(temp))
    EXPECT_NE(entry.path().filename().string().rfind("report_", 0), 0u) << "the page goes when it is closed";
}

// The message viewer as a user meets it: an HTML message in the web view,
// which runs none of its scripts and asks the network for nothing (a local
// web server logs every request), and any other file as text in the file
// viewer, captioned in either language and closed with Esc.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/webview.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/ui/EditorWindowTestSupport.h"
#include "support/ScreenPixels.h"
#include "editors/ui/CBFViewerCtrl.h"
#include "editors/ui/CHTMLDlg.h"
#include "foundation/CLanguageItem.h"
#include "platform/Utf8.h"
#include "support/PageEncodingLabels.h"
#include "support/peers/HttpPeer.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Runs the dialog modally; the check runs inside its loop once it shows,
// then Esc closes it as a user would.
void RunViewer(CHTMLDlg& dialog, const std::function<void()>& check) {
  bool checked = false;
  dialog.CallAfter([&] {
    PumpUntil([&] { return dialog.IsShownOnScreen(); });
    check();
    checked = true;
    PressKey(WXK_ESCAPE);
    if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
  });
  dialog.DoModal();
  EXPECT_TRUE(checked);
}

// A page whose scripts, pictures and styles each ask the server for a path
// that begins with the prefix, beside a local red picture.
std::string TrapPage(int port, const std::string& prefix) {
  const std::string server = "http://127.0.0.1:" + std::to_string(port) + "/" + prefix;
  return "<html><head><title>trap</title><script src=\"" + server +
         "external.js\"></script></head><body>"
         "<script>new Image().src = \"" +
         server +
         "script.png\";</script>"
         "<p>Hello from the message</p><img src=\"local.png\" width=\"60\" height=\"60\">"
         "<img src=\"" +
         server +
         "image.png\">"
         "<div style=\"width:10px;height:10px;background:url(" +
         server +
         "style.png)\"></div>"
         "</body></html>";
}

int RedPixels(const wxImage& image) {
  int count = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60) ++count;
  return count;
}

}  // namespace

using MessageViewer = EditorWindowTest;

TEST_F(MessageViewer, AnHtmlMessageShowsWithoutScriptsOrRemoteLoads) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const auto served = home.Root() / "served";
  std::filesystem::create_directories(served);
  const auto requests = home.Root() / "requests.log";
  HttpPeer server(served, {}, {}, requests);
  const auto mail = home.Root() / "mail";
  std::filesystem::create_directories(mail);
  wxImage red(60, 60);
  red.SetRGB(wxRect(0, 0, 60, 60), 255, 0, 0);
  ASSERT_TRUE(red.SaveFile((mail / "local.png").string(), wxBITMAP_TYPE_PNG));
  const auto page = mail / "viewmail0000001.htm";
  WriteFileBytes(page, TrapPage(server.Port(), "viewer-"));

  auto english = LoadedLanguage("english.xml");
  CHTMLDlg dialog(nullptr, english.get(), nullptr);
  dialog.FilePath = page.string();
  RunViewer(dialog, [&] {
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageLoaded(); }, 1500));
    EXPECT_EQ(dialog.Mode(), CHTMLDlg::kHtmlMode);
    EXPECT_TRUE(dialog.ScriptsOff());
    ASSERT_NE(dialog.Browser(), nullptr);
    EXPECT_EQ(dialog.Browser()->GetId(), CHTMLDlg::kBrowserId);
    EXPECT_FALSE(dialog.Viewer()->IsShown());
    EXPECT_EQ(dialog.GetTitle(), "View message");
    EXPECT_EQ(dialog.Browser()->GetSize(), dialog.GetClientSize()) << "the page fills the dialog from the start";
    const wxSize screen = wxGetDisplaySize();
    EXPECT_EQ(dialog.GetSize(), wxSize(screen.x * 3 / 4, screen.y * 3 / 4));
    // The page draws in its own time: the picture is looked for until it shows.
    const wxImage shown = SettledScreen(
        dialog.GetScreenRect(), [] { PumpAWhile(1); }, [](const wxImage& image) { return RedPixels(image) > 2000; });
    SaveArtifact(shown, "message_viewer_html.png");
    EXPECT_GT(RedPixels(shown), 2000) << "the local picture shows";
    // Resized, the page still fills the client area.
    dialog.SetSize(wxSize(700, 500));
    PumpAWhile(5);
    EXPECT_EQ(dialog.Browser()->GetSize(), dialog.GetClientSize());
  });

  // The same page in a web view left as it comes reaches the server: the
  // log would have shown the viewer's requests too.
  const auto open = mail / "open.htm";
  WriteFileBytes(open, TrapPage(server.Port(), "open-"));
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "open view", wxPoint(0, 0), wxSize(600, 400));
  wxWebView* view = wxWebView::New(frame, wxID_ANY, wxFileName::FileNameToURL(wxFileName(open.string())));
  frame->Show();
  EXPECT_TRUE(PumpUntil(
      [&] {
        const std::string log = ReadFileBytes(requests);
        return log.find("GET /open-image.png") != std::string::npos &&
               log.find("GET /open-script.png") != std::string::npos;
      },
      1500));
  frame->Destroy();
  (void)view;
  const std::string log = ReadFileBytes(requests);
  EXPECT_EQ(log.find("/viewer-"), std::string::npos) << log;
}

// Pages read as the HTML table import reads them: one in UTF-16 by its
// byte-order mark, one that names no charset as the UTF-8 it is, and one by
// the charset its head names first, not by a later one or one in a comment.
TEST_F(MessageViewer, APageShowsInTheCharsetTheTableImportReadsItIn) {
  const std::wstring body = L"<h1>Цена 5 €</h1>";
  std::string utf16 = "\xFF\xFE";
  for (const wchar_t c : L"<html><head></head><body>" + body + L"</body></html>") {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const std::string pages[] = {
      utf16,
      "<html><head></head><body>" + WideToUtf8(body) + "</body></html>",
      "<html><head><!-- <meta charset=\"koi8-r\"> --><meta charset=\"utf-8\"><meta charset=\"koi8-r\"></head><body>" +
          WideToUtf8(body) + "</body></html>",
  };
  auto english = LoadedLanguage("english.xml");
  int shown = 0;
  for (const std::string& bytes : pages) {
    const auto page = home.Root() / ("viewmail000000" + std::to_string(shown++) + ".htm");
    WriteFileBytes(page, bytes);
    CHTMLDlg dialog(nullptr, english.get(), nullptr);
    dialog.FilePath = page.string();
    RunViewer(dialog, [&] {
      ASSERT_TRUE(PumpUntil([&] { return dialog.PageLoaded(); }, 1500)) << page.filename();
      EXPECT_EQ(dialog.Mode(), CHTMLDlg::kHtmlMode) << page.filename();
      const wxString source = dialog.Browser()->GetPageSource();
      EXPECT_NE(source.Find(wxString(body)), wxNOT_FOUND) << page.filename() << "\n" << source;
    });
  }
}

// Pages that name their charset by labels browsers know ("koi8", "latin1",
// and "utf-16" in a UTF-8 page, which is UTF-8) show as pages in the web view
// with the text they were written with.
TEST_F(MessageViewer, APageNamingItsCharsetByAnyLabelShowsItsText) {
  auto english = LoadedLanguage("english.xml");
  int shown = 0;
  for (const PageLabelCase& c : PageLabelCases()) {
    const std::string label = c.label;
    if (label != "utf-16" && label != "koi8" && label != "csKOI8R" && label != "latin1" && label != "bogus") continue;
    const auto page = home.Root() / ("viewmail00001" + std::to_string(shown++) + ".htm");
    WriteFileBytes(page, PageOfLabelCase(c, shown % 2 == 0));
    CHTMLDlg dialog(nullptr, english.get(), nullptr);
    dialog.FilePath = page.string();
    RunViewer(dialog, [&] {
      ASSERT_TRUE(PumpUntil([&] { return dialog.PageLoaded(); }, 1500)) << label;
      EXPECT_EQ(dialog.Mode(), CHTMLDlg::kHtmlMode) << label;
      const wxString source = dialog.Browser()->GetPageSource();
      EXPECT_NE(source.Find(wxString(L"<td>" + std::wstring(c.text) + L"</td>")), wxNOT_FOUND) << label << "\n"
                                                                                               << source;
      if (label != "utf-16") return;
      const auto inked = [](const wxImage& image) {
        int ink = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
          for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) < 80 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80) ++ink;
        return ink;
      };
      const wxImage drawn = SettledScreen(
          dialog.GetScreenRect(), [] { PumpAWhile(1); }, [&](const wxImage& image) { return inked(image) > 20; });
      SaveArtifact(drawn, "message_viewer_utf16_label.png");
      EXPECT_GT(inked(drawn), 20) << "the text is drawn";
    });
  }
  EXPECT_EQ(shown, 6);
}

TEST_F(MessageViewer, OtherFilesShowAsTextCaptionedInEitherLanguage) {
  const auto text = home.Root() / "viewmail0000002.htm";
  // A mark of UTF-16 is shown as two characters: every file is ASCII here.
  WriteFileBytes(text,
                 "\xFF\xFE"
                 "From: someone\r\nSubject: <HTML>hello</HTML>\r\n\r\nThe body.\r\n");
  const struct {
    const char* file;
    const wchar_t* caption;
  } languages[] = {{"english.xml", L"View message"}, {"russian.xml", L"Просмотр письма"}};
  for (const auto& language : languages) {
    auto texts = LoadedLanguage(language.file);
    CHTMLDlg dialog(nullptr, texts.get(), nullptr);
    dialog.FilePath = text.string();
    RunViewer(dialog, [&] {
      EXPECT_EQ(dialog.Mode(), CHTMLDlg::kTextMode);
      EXPECT_EQ(dialog.Browser(), nullptr);
      EXPECT_EQ(dialog.GetTitle(), wxString(language.caption));
      CBFViewerCtrl* viewer = dialog.Viewer();
      EXPECT_EQ(viewer->GetId(), CHTMLDlg::kViewerId);
      EXPECT_EQ(viewer->Type(), kAsciiData);
      EXPECT_EQ(viewer->Handler()->Records().size(), 4u);
      EXPECT_EQ(viewer->Handler()->Records()[0].start, 0) << "the two mark bytes are shown";
      // The viewer keeps its margins inside the client area, now and after a resize.
      const wxRect inside = viewer->GetRect();
      const wxSize client = dialog.GetClientSize();
      EXPECT_GT(inside.x, 0) << inside.x << "," << inside.y << " " << inside.width << "x" << inside.height << " client "
                             << dialog.GetClientSize().x;
      EXPECT_LE(inside.GetRight(), client.x);
      EXPECT_LE(inside.GetBottom(), client.y);
      const int right = client.x - inside.GetRight();
      const int bottom = client.y - inside.GetBottom();
      Screenshot(std::string("message_viewer_text_") + language.file + ".png", dialog.GetScreenRect());
      dialog.SetSize(wxSize(600, 420));
      PumpAWhile(5);
      const wxRect after = viewer->GetRect();
      EXPECT_EQ(after.x, inside.x);
      EXPECT_EQ(dialog.GetClientSize().x - after.GetRight(), right);
      EXPECT_EQ(dialog.GetClientSize().y - after.GetBottom(), bottom);
    });
  }
}

TEST_F(MessageViewer, AGivenTitleReplacesTheCaptionAndAnEmptyPathShowsNothing) {
  auto english = LoadedLanguage("english.xml");
  CHTMLDlg dialog(nullptr, english.get(), nullptr);
  dialog.UseTitle = true;
  dialog.Title = L"Job report";
  RunViewer(dialog, [&] {
    EXPECT_EQ(dialog.GetTitle(), "Job report");
    EXPECT_FALSE(dialog.Initialised());
    EXPECT_EQ(dialog.Viewer()->Handler(), nullptr);
  });
}

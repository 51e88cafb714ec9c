// An HTML letter as a user mails it, keys through the window's own event
// loop, to the real Postfix, each delivered message read back by python's
// email package: Add message (F11) takes a page as a browser reads it (a
// UTF-8 page without a mark, a windows-1251 page, a page with a mark), F5
// saves the project and mails it to every row, and after Open (Ctrl+O) of
// the saved project F5 mails the same again; a page naming pictures outside
// its folder is told about when it comes and before its mailing starts.
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "editors/ui/ExtEdit.h"
#include "foundation/Notifier.h"
#include "message/CMailMessage.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "support/peers/MailServers.h"
#include "support/peers/PostfixLogin.h"
#include "support/ui/CommandTestSupport.h"
#include "shell/ui/CCorvantDlg.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::pair<std::wstring, std::wstring>> kRecipients = {{L"Анна", L"anna@example.test"},
                                                                        {L"Борис", L"boris@example.test"}};

std::string PictureBytes(unsigned seed) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  for (unsigned i = 0; i < 900; ++i) bytes += static_cast<char>((i * 31 + seed * 7 + (i >> 3)) & 0xFF);
  return bytes;
}

// The letter's page: its meta tag with the label, the field or what fills
// it, and the picture's reference.
struct Meta {
  const wchar_t* before;
  const wchar_t* after;
};
constexpr Meta kHttpEquiv{L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=", L"\">"};
constexpr Meta kShort{L"<meta charset=\"", L"\">"};

std::wstring Letter(const Meta& meta, const std::wstring& label, const std::wstring& name,
                    const std::wstring& picture) {
  return L"<html><head>" + (meta.before + label + meta.after) +
         L"<title>Письмо</title></head>\r\n<body><p>Здравствуйте, " + name +
         L"! Ёлки-палки, №&nbsp;5.</p>\r\n<img src=\"" + picture + L"\" alt=\"Логотип\"></body></html>\r\n";
}

// The program started on a saved mailing to two rows whose names stand in
// the column "Имя", its server the test's own Postfix.
class HtmlLetterTest : public WindowCommandsTest {
 protected:
  void StartWithLetters(const wchar_t* language, int sendEncode) {
    MakeHome(language);
    servers_ = &StartMailServers();
    // The report panel shows, for the connections the job reports.
    WriteUserNumber(L"ViewPanel", 1);
    letters_ = Home().Root() / "letters.vdx";
    SaveMailing(
        letters_, kRecipients,
        [&](CProjectSettings& s) {
          s.SmtpServer = L"localhost";
          s.SmtpPort = servers_->Port("SMTP_PORT");
          UseStartTlsLogin(s, *servers_);
          s.SendEncode = sendEncode;
        },
        L"Имя");
    ASSERT_NO_FATAL_FAILURE(StartOpening(letters_));
  }

  // F11 with the file chosen in its dialog.
  void AddMessage(const fs::path& page) {
    dialogs_.answers = {WidePath(page)};
    const std::size_t asked = dialogs_.requests.size();
    Key(WXK_F11, wxMOD_NONE, [&] { return dialogs_.requests.size() == asked + 1; });
  }

  // Ctrl+O on the saved project, then the editor shows what it opened.
  void OpenLettersAgain() {
    dialogs_.answers = {WidePath(letters_)};
    const std::size_t asked = dialogs_.requests.size();
    Key('O', wxMOD_CONTROL, [&] { return dialogs_.requests.size() == asked + 1; });
    ASSERT_TRUE(PumpUntil([&] { return App().project && App().project->ProjectPath == WidePath(letters_); }));
  }

  // F5, and the job's end, which a box tells: its question, or its count of messages sent.
  void Send() {
    const std::size_t boxes = Home().Notifications().Count();
    wxUIActionSimulator().Char(WXK_F5);
    ASSERT_TRUE(PumpUntil(
        [&] {
          return Home().Notifications().Count() > boxes && !App().mailJobs.IsRunning() && !wxTheApp->HasPendingEvents();
        },
        std::chrono::seconds(60)))
        << MailingAccount(*servers_);
  }
  // The connections to the server the report panel tells of.
  int ConnectionsReported() const {
    wxListBox* report = window_->ReportList();
    int count = 0;
    for (unsigned i = 0; report && i < report->GetCount(); ++i)
      if (report->GetString(i).ToStdWstring().find(L"localhost, ") != std::wstring::npos ||
          report->GetString(i).ToStdWstring().find(L"localhost to port") != std::wstring::npos)
        ++count;
    return count;
  }

  // Each row's message, read back and checked against what it must be; removed once checked.
  void ExpectEachRowsMessage(const std::function<std::string(const std::wstring& name)>& json) {
    const auto delivered = servers_->WaitForMessages(kRecipients.size());
    ASSERT_EQ(delivered.size(), kRecipients.size()) << MailingAccount(*servers_);
    for (const auto& [name, address] : kRecipients) {
      int found = 0;
      for (const auto& file : delivered) {
        if (ReadFileBytes(file).find("X-Original-To: " + WideToUtf8(address)) == std::string::npos) continue;
        ++found;
        const fs::path expectation = Home().Root() / "expected.json";
        WriteFileBytes(expectation, json(name));
        const auto check = CheckMailMessage(file, expectation);
        EXPECT_TRUE(check.ok) << WideToUtf8(address) << ": " << check.report;
      }
      EXPECT_EQ(found, 1) << WideToUtf8(address);
    }
    for (const auto& file : delivered) fs::remove(file);
  }

  std::string Addressed(const std::wstring& name) const {
    const auto row =
        std::find_if(kRecipients.begin(), kRecipients.end(), [&](const auto& r) { return r.first == name; });
    return "\"from\": [\"Sender\", \"sender@example.test\"], \"to\": [[" + JsonString(WideToUtf8(name)) + ", " +
           JsonString(WideToUtf8(row->second)) + "]], \"subject\": " + JsonString("Hello " + WideToUtf8(name));
  }

  MailServers* servers_ = nullptr;
  fs::path letters_;
};

// A page is read as a browser reads it, and what goes out is labelled as
// what it is, in a charset that holds it, the page's own label agreeing:
// its text with the row's field filled, its Cyrillic-named picture a "cid:"
// part of the file's bytes. So again after Save and Open.
TEST_F(HtmlLetterTest, APageArrivesAsItsBrowserShowsItWhateverItWasSavedIn) {
  struct Page {
    const char* name;
    Meta meta;
    const wchar_t* label;
    std::string (*bytes)(const std::wstring& text);
    const wchar_t* picture;  // as the page names it
  };
  const Page pages[] = {
      {"UTF-8 without a mark", kHttpEquiv, L"utf-8",
       [](const std::wstring& text) { return CodePageFileBytes(text, 65001); }, L"Логотип.png"},
      {"windows-1251", kHttpEquiv, L"windows-1251",
       [](const std::wstring& text) { return CodePageFileBytes(text, 1251); }, L"Логотип.png"},
      {"UTF-8 with a mark", kShort, L"UTF-8",
       [](const std::wstring& text) { return "\xEF\xBB\xBF" + CodePageFileBytes(text, 65001); },
       L"%D0%9B%D0%BE%D0%B3%D0%BE%D1%82%D0%B8%D0%BF.png"},
  };
  const std::wstring cid = L"cid:" + Utf8ToWide(InlinePartContentId(L"Логотип.png"));
  // In Russian the project sends in windows-1251, in English in UTF-8.
  for (const auto& [language, sendEncode, sentIn] :
       {std::tuple{L"russian.xml", 0, "windows-1251"}, std::tuple{L"english.xml", 3, "utf-8"}}) {
    const std::string charset = sentIn;
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(StartWithLetters(language, sendEncode));
    for (std::size_t i = 0; i < std::size(pages); ++i) {
      const Page& page = pages[i];
      SCOPED_TRACE(page.name);
      const fs::path folder = Home().Root() / ("site" + std::to_string(i));
      const fs::path picture = folder / "Логотип.png";
      WriteFileBytes(picture, PictureBytes(static_cast<unsigned>(i)));
      const std::wstring text = Letter(page.meta, page.label, L"{%!Имя%}", page.picture);
      WriteFileBytes(folder / "letter.htm", page.bytes(text));

      ASSERT_NO_FATAL_FAILURE(AddMessage(folder / "letter.htm"));
      EXPECT_EQ(App().project->MessageText, text);
      EXPECT_NE(window_->MessageEditor()->GetText().find(L"<p>Здравствуйте, {%!Имя%}! Ёлки-палки, №&nbsp;5.</p>"),
                std::wstring::npos)
          << WideToUtf8(window_->MessageEditor()->GetText());
      SaveScreenshot(std::string("html_letter_") + (sendEncode ? "en_" : "ru_") + std::to_string(i) + ".png");
      const auto expected = [&](const std::wstring& name) {
        const std::wstring sent = Letter(page.meta, Utf8ToWide(charset), name, cid);
        return "{" + Addressed(name) +
               ", \"body\": {\"type\": \"text/html\", \"text\": " + JsonString(WideToUtf8(sent)) + ", \"charset\": \"" +
               charset +
               "\"}, \"cids_resolve\": true, \"structure\": \"multipart/mixed(multipart/alternative(text/html),"
               "image/png)\", \"attachments\": [{\"filename\": \"Логотип.png\", \"content_type\": \"image/png\", "
               "\"file\": " +
               JsonString(picture.string()) + "}]}";
      };
      for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "after Save and Open" : "as added");
        if (reopened) {
          ASSERT_NO_FATAL_FAILURE(OpenLettersAgain());
          EXPECT_EQ(App().project->MessageText, text);
        }
        ASSERT_NO_FATAL_FAILURE(Send());
        ASSERT_NO_FATAL_FAILURE(ExpectEachRowsMessage(expected));
      }
    }
    for (const auto& box : Home().Notifications().Messages())
      EXPECT_EQ(box.flags & kIconMask, kIconInformation) << WideToUtf8(box.text);
    StopAndMoveHome();
  }
}

// Pictures outside the page's folder are never packed: the user is told
// which, and why, when the page comes and again before its mailing starts,
// where No sends nothing and Yes sends the page with the pictures of its
// folder alone.
TEST_F(HtmlLetterTest, PicturesOutsideThePagesFolderAreToldOfAndNeverSent) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "english" : "russian");
    ASSERT_NO_FATAL_FAILURE(StartWithLetters(english ? L"english.xml" : L"russian.xml", 3));
    const fs::path site = Home().Root() / "site";
    const fs::path secret = Home().Root() / "elsewhere" / "private.png";
    WriteFileBytes(secret, "PRIVATE-PICTURE");
    WriteFileBytes(Home().Root() / "beside.png", "BESIDE-PICTURE");
    WriteFileBytes(site / "logo.png", PictureBytes(9));
    const std::wstring text =
        L"<html><head><meta charset=\"utf-8\"></head><body><p>Здравствуйте, {%!Имя%}</p>"
        L"<img src=\"logo.png\"><img src=\"" +
        WidePath(secret) + L"\"><img src=\"../beside.png\"></body></html>";
    WriteFileBytes(site / "letter.htm", CodePageFileBytes(text, 65001));

    std::size_t boxes = Home().Notifications().Count();
    ASSERT_NO_FATAL_FAILURE(AddMessage(site / "letter.htm"));
    ASSERT_EQ(Home().Notifications().Count(), boxes + 1);
    const RecordedMessage told = Home().Notifications().Messages().back();
    EXPECT_EQ(told.caption, english ? L"Files not sent" : L"Файлы не отправляются");
    EXPECT_EQ(told.text.rfind((english ? L"The page " : L"Страница ") + WidePath(site / "letter.htm"), 0), 0u)
        << WideToUtf8(told.text);
    EXPECT_NE(told.text.find(L"\n" + WidePath(secret) + L"\n../beside.png\n"), std::wstring::npos)
        << WideToUtf8(told.text);
    EXPECT_EQ(told.flags, kBoxOk | kIconWarning);
    SaveScreenshot(std::string("html_letter_outside_") + (english ? "en" : "ru") + ".png");

    // No: the job asks before it connects, and ends there.
    boxes = Home().Notifications().Count();
    Home().Notifications().QueueAnswer(kAnswerNo);
    ASSERT_NO_FATAL_FAILURE(Send());
    ASSERT_EQ(Home().Notifications().Count(), boxes + 1) << ProgramAccount();
    const RecordedMessage asked = Home().Notifications().Messages().back();
    EXPECT_EQ(asked.caption, english ? L"Files not sent" : L"Файлы не отправляются");
    EXPECT_NE(asked.text.find(L"\n" + WidePath(secret) + L"\n../beside.png\n"), std::wstring::npos)
        << WideToUtf8(asked.text);
    EXPECT_NE(asked.text.find(english ? L"Send the mailing without them?" : L"Отправить рассылку без них?"),
              std::wstring::npos)
        << WideToUtf8(asked.text);
    EXPECT_EQ(asked.flags, kBoxYesNo | kIconWarning | kDefaultButton2);
    EXPECT_EQ(ConnectionsReported(), 0);

    // Yes: each row gets the page with its one picture from the folder; the
    // others stay as the page names them, and their files go nowhere.
    Home().Notifications().QueueAnswer(kAnswerYes);
    ASSERT_NO_FATAL_FAILURE(Send());
    EXPECT_EQ(ConnectionsReported(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectEachRowsMessage([&](const std::wstring& name) {
      const std::wstring sent = L"<html><head><meta charset=\"utf-8\"></head><body><p>Здравствуйте, " + name +
                                L"</p><img src=\"cid:logo.png\"><img src=\"" + WidePath(secret) +
                                L"\"><img src=\"../beside.png\"></body></html>";
      return "{" + Addressed(name) + ", \"body\": {\"type\": \"text/html\", \"text\": " + JsonString(WideToUtf8(sent)) +
             "}, \"cids_resolve\": true, \"structure\": \"multipart/mixed(multipart/alternative(text/html),"
             "image/png)\", \"attachments\": [{\"filename\": \"logo.png\", \"content_type\": \"image/png\", "
             "\"file\": " +
             JsonString((site / "logo.png").string()) + "}]}";
    }));
    StopAndMoveHome();
  }
}

}  // namespace
}  // namespace vellamora::test

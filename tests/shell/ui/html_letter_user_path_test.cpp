// An HTML letter as a user mails it, keys through the window's own event
// loop, to the real Postfix, each delivered message read back by python's
// email package: Add message (F11) takes a page as a browser reads it (a
// UTF-8 page without a mark, a windows-1251 page, a page with a mark), F5
// saves the project and mails it to every row, and after Open (Ctrl+O) of
// the saved project F5 mails the same again; a page naming pictures outside
// its folder, or pictures that are not there, is told about when it comes and
// before its mailing starts; a UTF-8 page with a stray byte, a picture whose
// name holds "&" and a marked page's style sheet arrive as a browser shows them.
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

// A UTF-8 page with a stray byte (a word pasted in Latin-1, an emoji a tool
// wrote as CESU-8) comes as a browser shows it: in UTF-8, each stray
// sequence a replacement character, its field filled for each row. Add
// message says where it could not be read, and the user's page file stays
// as it was; after Save and Open the project's copy reads whole and the
// mailing is the same.
TEST_F(HtmlLetterTest, AUtf8PageWithAStrayByteArrivesAsItsBrowserShowsItAndTheUserIsTold) {
  const struct {
    const char* name;
    std::string bytes;
    std::wstring shown;
  } strays[] = {
      {"a word pasted in Latin-1", "Caf\xE9", L"Caf\xFFFD"},
      {"an emoji written as CESU-8", "\xED\xA0\xBD\xED\xB8\x80", std::wstring(6, L'\xFFFD')},
  };
  const auto letter = [](const std::wstring& label, const std::wstring& name) {
    return std::pair{L"<html><head><meta charset=\"" + label + L"\"></head>\r\n<body><p>Здравствуйте, " + name + L"! ",
                     std::wstring(L"</p></body></html>\r\n")};
  };
  for (const auto& [language, sendEncode, sentIn] :
       {std::tuple{L"russian.xml", 0, "windows-1251"}, std::tuple{L"english.xml", 3, "utf-8"}}) {
    const bool english = sendEncode != 0;
    const std::string charset = sentIn;
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(StartWithLetters(language, sendEncode));
    for (std::size_t i = 0; i < std::size(strays); ++i) {
      const auto& stray = strays[i];
      SCOPED_TRACE(stray.name);
      const fs::path page = Home().Root() / ("site" + std::to_string(i)) / "letter.htm";
      const auto [before, after] = letter(L"utf-8", L"{%!Имя%}");
      const std::string bytes = WideToUtf8(before) + stray.bytes + WideToUtf8(after);
      WriteFileBytes(page, bytes);

      const std::size_t boxes = Home().Notifications().Count();
      ASSERT_NO_FATAL_FAILURE(AddMessage(page));
      EXPECT_EQ(App().project->MessageText, before + stray.shown + after);
      ASSERT_EQ(Home().Notifications().Count(), boxes + 1) << ProgramAccount();
      const RecordedMessage told = Home().Notifications().Messages().back();
      EXPECT_EQ(told.caption, english ? L"Page not read whole" : L"Страница прочитана не полностью");
      EXPECT_EQ(told.text.rfind((english ? L"The page " : L"Страница ") + WidePath(page), 0), 0u)
          << WideToUtf8(told.text);
      EXPECT_NE(told.text.find(L"\n2: …"), std::wstring::npos) << WideToUtf8(told.text);
      EXPECT_NE(told.text.find(L"{%!Имя%}! " + stray.shown + L"</p>"), std::wstring::npos) << WideToUtf8(told.text);
      EXPECT_EQ(told.flags, kBoxOk | kIconWarning);
      SaveScreenshot(std::string("html_letter_stray_") + (english ? "en_" : "ru_") + std::to_string(i) + ".png");

      const auto expected = [&](const std::wstring& name) {
        const auto [sentBefore, sentAfter] = letter(Utf8ToWide(charset), name);
        return "{" + Addressed(name) + ", \"body\": {\"type\": \"text/html\", \"shown_text\": " +
               JsonString(WideToUtf8(sentBefore + stray.shown + sentAfter)) + ", \"charset\": \"" + charset + "\"}}";
      };
      for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "after Save and Open" : "as added");
        if (reopened) {
          const std::size_t opened = Home().Notifications().Count();
          ASSERT_NO_FATAL_FAILURE(OpenLettersAgain());
          EXPECT_EQ(Home().Notifications().Count(), opened) << ProgramAccount();
          EXPECT_EQ(App().project->MessageText, before + stray.shown + after);
        }
        ASSERT_NO_FATAL_FAILURE(Send());
        ASSERT_NO_FATAL_FAILURE(ExpectEachRowsMessage(expected));
      }
      EXPECT_EQ(ReadFileBytes(page), bytes) << "the user's page file is never written";
    }
    StopAndMoveHome();
  }
}

// A project whose page holds a stray byte, as an earlier version kept the
// page it was given, says so when it opens, where and that a save writes
// the page with the replacement characters.
TEST_F(HtmlLetterTest, AProjectWhosePageHoldsAStrayByteSaysSoWhenItOpens) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "english" : "russian");
    ASSERT_NO_FATAL_FAILURE(MakeHome(english ? L"english.xml" : L"russian.xml"));
    ASSERT_NO_FATAL_FAILURE(Start(english ? L"english.xml" : L"russian.xml"));
    const fs::path legacy = Home().Root() / "old.qlp";
    WriteFileBytes(
        legacy,
        "Harrowell Project\r\nVersion=4\r\n/Send\r\n/AddressMans\r\nSepparator=;\r\n\\AddressMans\r\n"
        "/Subject\r\nHello\r\n\\Subject\r\n/Message\r\nLoadFile=letter.htm\r\nType=1\r\n\\Message\r\n"
        "/FileList\r\n\\FileList\r\n/Options\r\nName=Ivan\r\n\\Options\r\n\\Send\r\n/Check\r\nUser=\r\nServer=\r\nDelMail=0\r\n"
        "IsTitleSort=0\r\nBuildTable=0\r\nCheckEncode=0\r\nCreateFiles=0\r\nPatternItemFile=\r\n"
        "PatternFiles=\r\nIsCreateFilesTitle=0\r\nCreateFilesTitle=\r\n\\Check\r\n/TableBuildColumns\r\n"
        "From\r\n\\TableBuildColumns");
    WriteFileBytes(Home().Root() / "old.qlp.Files" / "letter.htm",
                   WideToUtf8(L"<meta charset=\"utf-8\">\r\n<p>Здравствуйте, ") + "Caf\xE9</p>");
    const std::size_t boxes = Home().Notifications().Count();
    dialogs_.answers = {WidePath(legacy)};
    const std::size_t asked = dialogs_.requests.size();
    Key('O', wxMOD_CONTROL, [&] { return dialogs_.requests.size() == asked + 1; });
    ASSERT_TRUE(PumpUntil([&] { return App().project && App().project->ProjectPath == WidePath(legacy); }))
        << ProgramAccount();
    EXPECT_EQ(App().project->MessageText, L"<meta charset=\"utf-8\">\r\n<p>Здравствуйте, Caf\xFFFD</p>");
    ASSERT_EQ(Home().Notifications().Count(), boxes + 1) << ProgramAccount();
    const RecordedMessage told = Home().Notifications().Messages().back();
    EXPECT_EQ(told.caption, english ? L"Open project" : L"Открытие проекта");
    EXPECT_EQ(told.text.rfind(WidePath(legacy) + L"\r\n", 0), 0u) << WideToUtf8(told.text);
    EXPECT_NE(told.text.find(L"\n2: <p>Здравствуйте, Caf\xFFFD</p>\n"), std::wstring::npos) << WideToUtf8(told.text);
    EXPECT_NE(told.text.find(english ? L"Saving the project writes the page with � in their place."
                                     : L"При сохранении проекта страница будет записана со знаком � на их месте."),
              std::wstring::npos)
        << WideToUtf8(told.text);
    EXPECT_EQ(told.flags, kBoxOk | kIconWarning);
    SaveScreenshot(std::string("html_letter_stray_open_") + (english ? "en" : "ru") + ".png");
    StopAndMoveHome();
  }
}

// An editor writes the picture Tom&Jerry.png as "Tom&amp;Jerry.png", as HTML
// asks: the picture is found, sent and named by the page's "cid:". A picture
// the page names that is not there is told of when the page comes and asked
// about before the mailing starts, where No sends nothing.
TEST_F(HtmlLetterTest, APictureNamedWithAnAmpersandIsSentAndAMissingOneIsTold) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "english" : "russian");
    ASSERT_NO_FATAL_FAILURE(StartWithLetters(english ? L"english.xml" : L"russian.xml", 3));
    const fs::path site = Home().Root() / "site";
    WriteFileBytes(site / "Tom&Jerry.png", PictureBytes(5));
    const auto page = [](const std::wstring& name, const std::wstring& picture) {
      return L"<html><head><meta charset=\"utf-8\"></head><body><p>Здравствуйте, " + name + L"</p><img src=\"" +
             picture + L"\"><img src=\"gone.png\"></body></html>";
    };
    WriteFileBytes(site / "letter.htm", CodePageFileBytes(page(L"{%!Имя%}", L"Tom&amp;Jerry.png"), 65001));

    std::size_t boxes = Home().Notifications().Count();
    ASSERT_NO_FATAL_FAILURE(AddMessage(site / "letter.htm"));
    ASSERT_EQ(Home().Notifications().Count(), boxes + 1) << ProgramAccount();
    const RecordedMessage told = Home().Notifications().Messages().back();
    EXPECT_EQ(told.caption, english ? L"Files not sent" : L"Файлы не отправляются");
    EXPECT_EQ(told.text.rfind((english ? L"The page " : L"Страница ") + WidePath(site / "letter.htm"), 0), 0u)
        << WideToUtf8(told.text);
    EXPECT_NE(told.text.find(english ? L"names files that are not there" : L"указывает файлы, которых нет"),
              std::wstring::npos)
        << WideToUtf8(told.text);
    EXPECT_NE(told.text.find(L":\ngone.png\n"), std::wstring::npos) << WideToUtf8(told.text);
    EXPECT_EQ(told.text.find(L"Tom"), std::wstring::npos) << WideToUtf8(told.text);
    EXPECT_EQ(told.flags, kBoxOk | kIconWarning);
    SaveScreenshot(std::string("html_letter_missing_") + (english ? "en" : "ru") + ".png");

    // No: the job asks before it connects, and ends there.
    boxes = Home().Notifications().Count();
    Home().Notifications().QueueAnswer(kAnswerNo);
    ASSERT_NO_FATAL_FAILURE(Send());
    ASSERT_EQ(Home().Notifications().Count(), boxes + 1) << ProgramAccount();
    const RecordedMessage asked = Home().Notifications().Messages().back();
    EXPECT_EQ(asked.caption, english ? L"Files not sent" : L"Файлы не отправляются");
    EXPECT_NE(asked.text.find(L":\ngone.png\n"), std::wstring::npos) << WideToUtf8(asked.text);
    EXPECT_NE(asked.text.find(english ? L"Send the mailing without them?" : L"Отправить рассылку без них?"),
              std::wstring::npos)
        << WideToUtf8(asked.text);
    EXPECT_EQ(asked.flags, kBoxYesNo | kIconWarning | kDefaultButton2);
    EXPECT_EQ(ConnectionsReported(), 0);

    // Yes: each row gets the page with its picture, named by its Content-Id.
    Home().Notifications().QueueAnswer(kAnswerYes);
    ASSERT_NO_FATAL_FAILURE(Send());
    EXPECT_EQ(ConnectionsReported(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectEachRowsMessage([&](const std::wstring& name) {
      return "{" + Addressed(name) + ", \"body\": {\"type\": \"text/html\", \"text\": " +
             JsonString(WideToUtf8(page(name, L"cid:Tom%26Jerry.png"))) +
             "}, \"cids_resolve\": true, \"structure\": \"multipart/mixed(multipart/alternative(text/html),"
             "image/png)\", \"attachments\": [{\"filename\": \"Tom&Jerry.png\", \"content_type\": \"image/png\", "
             "\"content_id\": \"Tom&Jerry.png\", \"file\": " +
             JsonString((site / "Tom&Jerry.png").string()) + "}]}";
    }));
    StopAndMoveHome();
  }
}

// A page an editor saved again as UTF-8 with a byte-order mark, its meta tag
// still naming windows-1251, links a UTF-8 style sheet: the sheet is read in
// the page's own encoding, UTF-8, as a browser reads it, and arrives so in
// the project's send charset; so again after Save and Open.
TEST_F(HtmlLetterTest, AMarkedPagesStyleSheetIsReadInThePagesOwnEncoding) {
  const std::wstring css = L"p::before { content: \"Привет, \"; }";
  const auto letter = [](const std::wstring& label, const std::wstring& name, const std::wstring& style) {
    return L"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + label + L"\">" + style +
           L"</head><body><p>Здравствуйте, " + name + L"</p></body></html>";
  };
  for (const auto& [language, sendEncode, sentIn] :
       {std::tuple{L"russian.xml", 0, "windows-1251"}, std::tuple{L"english.xml", 3, "utf-8"}}) {
    const std::string charset = sentIn;
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(StartWithLetters(language, sendEncode));
    const fs::path site = Home().Root() / "site";
    const std::wstring text = letter(L"windows-1251", L"{%!Имя%}", L"<link rel=\"stylesheet\" href=\"s.css\">");
    WriteFileBytes(site / "letter.htm", "\xEF\xBB\xBF" + WideToUtf8(text));
    WriteFileBytes(site / "s.css", WideToUtf8(css));
    ASSERT_NO_FATAL_FAILURE(AddMessage(site / "letter.htm"));
    EXPECT_EQ(App().project->MessageText, text);
    const auto expected = [&](const std::wstring& name) {
      const std::wstring sent =
          letter(Utf8ToWide(charset), name, L"<style type='text/css'><!--\r\n" + css + L"\r\n--></style>");
      return "{" + Addressed(name) + ", \"body\": {\"type\": \"text/html\", \"text\": " + JsonString(WideToUtf8(sent)) +
             ", \"charset\": \"" + charset + "\"}}";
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
    for (const auto& box : Home().Notifications().Messages())
      EXPECT_EQ(box.flags & kIconMask, kIconInformation) << WideToUtf8(box.text);
    StopAndMoveHome();
  }
}

}  // namespace
}  // namespace vellamora::test

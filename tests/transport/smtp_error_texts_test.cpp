// Every error code the SMTP client and the send job raise has a text in both
// shipped languages, and the user reads it in the interface language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/CLanguageItem.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"
#include "support/peers/HttpPeer.h"
#include "support/peers/MailServers.h"
#include "transport/CSmtp.h"
#include "transport/SmtpErrorTexts.h"
#include "support/transport/SendJobWorld.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

const fs::path kLanguages = fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";

std::string SourceText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The codes raised anywhere in the transport sources: ECSmtp(code, ...) with
// a number or a named constant of the same file, the numbers handed to
// RaiseSystemError, and the error codes of the command table (raised for a
// reply the table does not expect).
std::set<int> CodesRaisedInTransport() {
  std::set<int> codes;
  const std::regex raised(R"(ECSmtp\(\s*(\w+))");
  const std::regex systemCall(R"(RaiseSystemError\(([^;]*)\);)");
  const std::regex number(R"(\b([1-9][0-9]{2})\b)");
  for (const auto& entry : fs::directory_iterator(fs::path(VELLAMORA_SOURCE_DIR) / "transport")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = SourceText(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), raised), end; it != end; ++it) {
      const std::string value = (*it)[1];
      if (std::isdigit(static_cast<unsigned char>(value[0]))) {
        codes.insert(std::stoi(value));
        continue;
      }
      // Variables (an entry's code, a caught error raised again) are covered below.
      if (value.size() < 2 || value[0] != 'k' || !std::isupper(static_cast<unsigned char>(value[1]))) continue;
      std::smatch constant;
      const std::regex definition("\\b" + value + R"(\s*=\s*([0-9]+))");
      EXPECT_TRUE(std::regex_search(text, constant, definition)) << entry.path() << ": " << value;
      if (!constant.empty()) codes.insert(std::stoi(constant[1]));
    }
    for (std::sregex_iterator it(text.begin(), text.end(), systemCall), end; it != end; ++it) {
      const std::string arguments = (*it)[1];
      for (std::sregex_iterator n(arguments.begin(), arguments.end(), number), none; n != none; ++n) {
        codes.insert(std::stoi((*n)[1]));
      }
    }
  }
  for (int id = 0; id < kSmtpCommandCount; ++id) codes.insert(CSmtp::FindCommandEntry(id).errorCode);
  return codes;
}

// The key=value lines of a language file's section, keys as written.
std::vector<std::string> SectionKeys(const CLanguageItem& language, const std::wstring& section) {
  std::wstring caption;
  const auto text = language.GetWindowXML(section, &caption);
  std::vector<std::string> keys;
  if (!text) return keys;
  std::stringstream lines(WideToUtf8(*text));
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(" \t\r");
    const auto equals = line.find('=');
    if (first != std::string::npos && equals != std::string::npos) keys.push_back(line.substr(first, equals - first));
  }
  return keys;
}

bool HasCyrillic(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= 0x0400 && c <= 0x04FF) return true;
  }
  return false;
}

TEST(SmtpErrorTexts, EveryCodeRaisedInTheTransportHasATextInBothLanguages) {
  TestHome home;
  const std::set<int> raised = CodesRaisedInTransport();
  // The walk finds the codes it must: a refused connection, a connection
  // that is not accepted in time, a 550 reply, a file that cannot be read.
  for (int code : {109, 403, 421, 404, 405, 406, 309}) EXPECT_EQ(raised.count(code), 1u) << code;

  const std::vector<int>& codes = ECSmtp::CodesWithText();
  for (const char* file : {"english.xml", "russian.xml"}) {
    SCOPED_TRACE(file);
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((kLanguages / file).string())), 1);
    // One line per code, in the order of the client's codes, each key naming
    // its code; then the system-error line and the system reasons it words.
    const std::vector<std::string> keys = SectionKeys(language, L"smtp_errors");
    ASSERT_EQ(keys.size(), SmtpErrorTexts::SectionSize());
    EXPECT_EQ(keys[codes.size()], "system_error");
    LangWindow reasons;
    reasons.LoadWindowTexts(L"smtp_errors", &language, nullptr);
    for (std::size_t i = codes.size(); i < reasons.currentTexts.size(); ++i)
      EXPECT_EQ(HasCyrillic(reasons.currentTexts[i]), std::string(file) == "russian.xml") << keys[i];
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(keys[i], "code" + std::to_string(codes[i]));

    LangWindow section;
    section.LoadWindowTexts(L"smtp_errors", &language, nullptr);
    const SmtpErrorTexts texts(section.currentTexts);
    for (int code : raised) {
      SCOPED_TRACE(code);
      EXPECT_STRNE(ECSmtp::TextOfCode(code), "Unknown error; error: ");
      const auto index = std::find(codes.begin(), codes.end(), code) - codes.begin();
      ASSERT_LT(static_cast<std::size_t>(index), section.currentTexts.size());
      const std::wstring text = section.currentTexts[index];
      EXPECT_FALSE(text.empty());
      EXPECT_NE(text, L"-");
      EXPECT_EQ(texts.TextOfCode(code), text);
      EXPECT_EQ(HasCyrillic(text), std::string(file) == "russian.xml") << WideToUtf8(text);
    }
  }
}

// A refused connection, as the user sees it in the box of a job that could
// not connect: the code's text in the interface language and the system's reason.
TEST(SmtpErrorTexts, ARefusedConnectionIsToldInTheInterfaceLanguage) {
  struct Case {
    const char* file;
    std::wstring text;
  };
  const Case cases[] = {
      {"english.xml", L"Connection to the server failed\r\n\r\nSystem error: the server refused the connection"},
      {"russian.xml", L"Не удалось соединиться с сервером\r\n\r\nСистемная ошибка: сервер отклонил соединение"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SendJobWorld world;
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((kLanguages / c.file).string())), 1);
    RefusingPort refusing;
    world.UseServer(refusing.Port());
    world.AddRows({L"a@example.test"});
    auto job = MakeMailJob(MailJob::kSendMode, world.project, &world.options, world.columns, world.window);
    job->currentLanguage = &language;

    EXPECT_EQ(SendMailJob(*job), 0);

    const auto boxes = world.home.Notifications().Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(c.text), std::wstring::npos) << WideToUtf8(boxes[0].text);
  }
}

// A server that refuses one address of a cell that holds two: the failure
// names that address and quotes the server's reply.
TEST(SmtpErrorTexts, ARefusedRecipientIsNamedWithTheServersReply) {
  const char* const replies[] = {"550 5.1.1 <b@example.test>: Recipient address rejected", "452 4.2.2 Mailbox full",
                                 "554 5.7.1 <b@example.test>: Relay access denied"};
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    SendJobWorld world;
    FakeSmtpServer server(world.home.Root(),
                          std::string(R"({"replies": {"RCPT": ["250 2.1.5 Ok", ")") + reply + R"("]}})");
    world.UseServer(server.Port());
    world.options.ViewPanel = 1;  // failures as report lines
    world.AddRow(L"Two", L"a@example.test, b@example.test");

    EXPECT_EQ(world.Run(), 1);

    std::wstring failure;
    for (const auto& line : world.window.ReportLines()) {
      if (line.find(L"EMail: ") != std::wstring::npos) failure = line;
    }
    EXPECT_NE(failure.find(L"Recipient <b@example.test>: "), std::wstring::npos) << WideToUtf8(failure);
    EXPECT_NE(failure.find(L"the server replied: \"" + Utf8ToWide(reply) + L"\""), std::wstring::npos)
        << WideToUtf8(failure);
    EXPECT_EQ(failure.find(L"Unknown error"), std::wstring::npos) << WideToUtf8(failure);
    EXPECT_EQ(failure.find(L"<a@example.test>"), std::wstring::npos) << WideToUtf8(failure);
  }
}

}  // namespace
}  // namespace vellamora::test

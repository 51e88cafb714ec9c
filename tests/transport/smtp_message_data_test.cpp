// The bytes the SMTP client writes after DATA, built without a server, are
// the ones Send writes to the server.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/peers/MailServers.h"
#include "support/TestHome.h"
#include "transport/CSmtp.h"

namespace vellamora::test {
namespace {

// The lines the client sent between its DATA command and the closing ".", each with its CR LF.
std::string DataOfTranscript(const std::vector<std::string>& lines) {
  std::string data;
  bool inData = false;
  for (const auto& line : lines) {
    if (inData && line == ".") return data;
    if (inData) data += line + "\r\n";
    if (line == "DATA") inData = true;
  }
  return "(no end of data in the transcript)";
}

// The data with its Message-ID line taken out, and that line's value; every
// build gives a message an identifier of its own.
std::pair<std::string, std::string> SplitMessageId(std::string data) {
  const std::size_t start = data.find("Message-ID: ");
  if (start == std::string::npos) return {data, ""};
  const std::size_t end = data.find("\r\n", start);
  std::string id = data.substr(start, end - start);
  data.erase(start, end + 2 - start);
  return {data, id};
}

TEST(SmtpMessageData, IsBuiltWithoutAServerAsSendWritesIt) {
  TestHome home;
  std::string attachment;
  for (int i = 0; i < 300; ++i) attachment += static_cast<char>(i * 7 % 256);
  const auto file = home.Root() / "price list.pdf";
  WriteFileBytes(file, attachment);

  FakeSmtpServer server(home.Root(), "{}");
  CSmtp smtp;
  smtp.Connect("localhost", static_cast<std::uint16_t>(server.Port()), CSmtp::kPlain, 0, nullptr, nullptr);
  smtp.SetSenderMail("sender@example.test");
  smtp.SetSenderName("Sender");
  smtp.AddRecipient("first@example.test", "First");
  smtp.SetSubject("Offer");
  smtp.SetHtml(true);
  smtp.SetCharSet("utf-8");
  smtp.SetMessageBody(
      "<p>Hello</p>\r\n.a line that begins with a dot\r\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  smtp.AddAttachment(file.string());
  smtp.AttachmentPaths().push_back(file.string());

  std::string built;
  smtp.BuildMessageData(built);
  ASSERT_TRUE(smtp.Send());
  smtp.Disconnect();

  // What goes between DATA and the end mark is exactly what was built: no empty line is added.
  const auto [sent, sentId] = SplitMessageId(DataOfTranscript(server.Transcript()));
  const auto [expected, builtId] = SplitMessageId(built);
  EXPECT_EQ(sent, expected);
  EXPECT_FALSE(sentId.empty());
  EXPECT_NE(built.find("\r\n..a line that begins with a dot"), std::string::npos) << built;
  EXPECT_NE(built.find("filename=\"price list.pdf\""), std::string::npos) << built;
  // Built twice, the same bytes but for a new Message-ID: nothing of the first build stays behind.
  std::string again = "left over";
  smtp.BuildMessageData(again);
  const auto [againText, againId] = SplitMessageId(again);
  EXPECT_EQ(againText, SplitMessageId(built).first);
  EXPECT_NE(againId, builtId);
}

}  // namespace
}  // namespace vellamora::test

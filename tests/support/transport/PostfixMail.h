#pragma once
// Mail for the receiving tests: messages sent through the test Postfix with
// the SMTP client to the servers' mail user, as the send job would hand them
// over (texts in the ANSI code page, 1251 here).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "support/peers/MailServers.h"
#include "transport/CSmtp.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {

struct MailToSend {
  std::string subject;  // UTF-8
  std::wstring text;    // what the recipient must read
  bool html = false;
  bool attachment = false;
  std::string senderName;  // UTF-8; none when empty
};

// One connection with STARTTLS and login; a message that asks for it gets
// the attachment file.
inline void SendThroughPostfix(const MailServers& servers, const std::vector<MailToSend>& messages,
                               const std::filesystem::path& attachment) {
  CSmtp smtp;
  ASSERT_NO_THROW(smtp.Connect("localhost", static_cast<std::uint16_t>(servers.Port("SMTP_PORT")), CSmtp::kStartTls, 1,
                               servers.User().c_str(), servers.Password().c_str()));
  for (const auto& message : messages) {
    smtp.ClearAll();
    smtp.SetSenderMail("sender@example.test");
    if (!message.senderName.empty()) smtp.SetSenderName(Cp1251(message.senderName));
    smtp.AddRecipient(servers.User().c_str());
    smtp.SetSubject(Cp1251(message.subject));
    smtp.SetHtml(message.html);
    smtp.SetCharSet(message.html ? "windows-1251" : "US-ASCII");
    smtp.SetMessageBody(Cp1251(WideToUtf8(message.text)));
    smtp.ClearAttachments();
    smtp.AttachmentPaths().clear();
    if (message.attachment) {
      smtp.AddAttachment(attachment.string());
      smtp.AttachmentPaths().push_back(attachment.string());
    }
    ASSERT_TRUE(smtp.Send());
    smtp.SendRset();
  }
  smtp.Disconnect();
}

}  // namespace vellamora::test

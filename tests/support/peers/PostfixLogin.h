#pragma once
// A project's sending settings for the test Postfix: STARTTLS on the plain
// port, with the test mailbox's login; where the server is, the test says, or
// takes it on loopback with the letters in UTF-8.
#include "platform/Utf8.h"
#include "project/CProjectSettings.h"
#include "support/peers/MailServers.h"

namespace vellamora::test {

inline void UseStartTlsLogin(CProjectSettings& settings, const MailServers& servers) {
  settings.SecurityType = 2;  // STARTTLS
  settings.UseLogin = 1;
  settings.Login = Utf8ToWide(servers.User());
  settings.SmtpPassword = Utf8ToWide(servers.Password());
}

inline void SendUtf8ToTestPostfix(CProjectSettings& settings, const MailServers& servers) {
  settings.SmtpServer = L"localhost";
  settings.SmtpPort = servers.Port("SMTP_PORT");
  UseStartTlsLogin(settings, servers);
  settings.SendEncode = 3;  // utf-8
}

}  // namespace vellamora::test

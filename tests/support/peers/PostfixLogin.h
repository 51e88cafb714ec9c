#pragma once
// A project's sending settings for the test Postfix: STARTTLS on the plain
// port, with the test mailbox's login. Where the server is, the test says.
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

}  // namespace vellamora::test

#pragma once
// A send job's world whose project mails through the test's own Postfix: its
// STARTTLS port with its login, its certificate trusted while the world lives.
#include "support/peers/MailServers.h"
#include "support/peers/PostfixLogin.h"
#include "support/transport/SendJobWorld.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {

struct PostfixSendJobWorld : SendJobWorld {
  MailServers servers{home.Root()};
  TrustedRoots roots{servers.Value("CA_FILE")};

  PostfixSendJobWorld() {
    UseServer(servers.Port("SMTP_PORT"));
    UseStartTlsLogin(*project.SettingsRecord, servers);
  }
};

}  // namespace vellamora::test

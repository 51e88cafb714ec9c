// The send job runs the project's script before its first message: against a
// real Postfix, each recipient's message is filled from the variables the
// script set, and Stop ends a script that never returns. One test: the
// servers take seconds to start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaVariableTable.h"
#include "platform/Utf8.h"
#include "rules/ProjectMainScript.h"
#include "support/peers/MailServers.h"
#include "support/peers/PostfixLogin.h"
#include "support/transport/PostfixSendJobWorld.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

TEST(ProjectScriptWithPostfix, MessagesAreFilledFromTheScriptsVariables) {
  InitBuiltinFunctions();
  PostfixSendJobWorld world;
  const MailServers& servers = world.servers;
  auto& settings = *world.project.SettingsRecord;
  world.runMainScript = [&](const std::wstring& text) { RunProjectMainScript(world.project, text); };

  // A variable left by an earlier job is gone when the next one starts.
  FormulaValue old;
  old.SetText(std::wstring(L"old"));
  GetFormulaVariableTable().Store("stale", old);
  settings.MainScript =
      L"greeting = \"Welcome\";\r\nn = 0;\r\nfor (i = 0; i < 4; i++) {\r\n  if (i == 2) continue;\r\n"
      L"  n = n + i * 50;\r\n}\r\n";
  world.project.MessageText = L"Dear {%!Name%}: {%greeting%} #{%n = n + 1%} [{%stale%}]";
  world.AddRow(L"ann", L"ann@example.test");
  world.AddRow(L"bob", L"bob@example.test");
  world.Run();

  const auto delivered = servers.WaitForMessages(2);
  ASSERT_EQ(delivered.size(), 2u);
  std::vector<std::string> bodies;
  for (const auto& file : delivered) bodies.push_back(ReadFileBytes(file));
  const auto holds = [&](const std::string& text) {
    for (const auto& body : bodies)
      if (body.find(text) != std::string::npos) return true;
    return false;
  };
  // The script left n = 200; each message's field adds one for the next.
  EXPECT_TRUE(holds("Dear ann: Welcome #201 [0]")) << bodies[0] << bodies[1];
  EXPECT_TRUE(holds("Dear bob: Welcome #202 [0]")) << bodies[0] << bodies[1];

  // A script that never ends: Stop, pressed while it counts, ends it and the job.
  settings.MainScript = L"x = 0;\r\nwhile (1) x = x + 1;\r\n";
  std::thread presser([&] {
    double x = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit &&
           !(GetFormulaVariableTable().FindNumber("x", &x) == FormulaVariableTable::kNumber && x > 100))
      std::this_thread::yield();
    world.project.StopRequested.store(1);
  });
  world.Run();
  presser.join();
  double counted = 0;
  EXPECT_EQ(GetFormulaVariableTable().FindNumber("x", &counted), FormulaVariableTable::kNumber);
  EXPECT_GT(counted, 100);
  EXPECT_EQ(servers.WaitForMessages(3, 1500).size(), 2u);
}

}  // namespace
}  // namespace vellamora::test

// The filtering job over 10,000 stored messages (plain, HTML, multipart with
// attachments, several charsets) with 20 rules into files and SQLite rows,
// beside GMime only parsing the same files in the same run: the floor any
// filter pays. Prints messages per second and the ratio (goal: 0.5 or more).
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/OptionsData.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "rules/MailFilterJob.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "tests/support/datasource/OdbcTestSources.h"
#include "tests/support/message/MailCorpus.h"
#include "transport/MailJob.h"

#ifdef VELLAMORA_BENCH_GMIME
#include <gmime/gmime.h>
#endif

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// VELLAMORA_BENCH_MESSAGES makes a smaller folder for a quick look.
const int kMessages =
    std::getenv("VELLAMORA_BENCH_MESSAGES") ? std::atoi(std::getenv("VELLAMORA_BENCH_MESSAGES")) : 10000;

// Uses the steady clock, so a change of the system time during a run cannot distort the result.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Walks the corpus round and round by i % corpus.size(), so a source message comes back many
// times. The number in front of the source's name keeps the copies from overwriting one another.
// The paths come back in the order of their numbers.
std::vector<fs::path> WriteFolder(const fs::path& folder) {
  fs::create_directories(folder);
  const auto corpus = MailCorpus();
  std::vector<fs::path> files;
  for (int i = 0; i < kMessages; ++i) {
    const auto& source = corpus[static_cast<std::size_t>(i) % corpus.size()];
    const auto path = folder / ("msg" + std::to_string(i) + "_" + source.fileName);
    // The extra header line makes copies of the same source differ in content too. The temporary
    // stream closes at the end of the statement, so the file is complete before its path is
    // listed.
    std::ofstream(path, std::ios::binary) << "Message-ID: <" << i << "@bench.example>\r\n" << source.raw;
    files.push_back(path);
  }
  return files;
}

// Returns the pointer that was handed to the set, so that the caller can go on filling in the rule
// after it was added.
CRule* AddRule(RuleSet& set, const std::wstring& name, std::int32_t kind) {
  auto* rule = new CRule;
  rule->name = name;
  rule->findaction = kind;
  set.AddRule(rule);
  return rule;
}

// Ten rules of every kind, half of them behind a condition on a header.
void AddTenRules(RuleSet& set, const std::wstring& prefix) {
  for (int k = 0; k < 10; ++k) {
    // The kinds run 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, so kinds 0 and 1 come three times and kinds 2
    // and 3 twice. The name is the prefix with the index, "f0" to "f9" for instance, and the
    // template text in main depends on that form.
    CRule* rule = AddRule(set, prefix + std::to_wstring(k), k % 4);
    rule->beforetext = L":";
    rule->aftertext = L"\r\n";
    rule->numbers = L"1 3 5";
    rule->usingallstring = 1;
    rule->titlename = L"Subject";
    rule->titledelim = L":";
    // Rules 1, 3, 5, 7 and 9 get a condition. Of these, 3 and 9 take findtypefield 2, the others
    // 0.
    if (k % 2) {
      auto* condition = new CompoundRule;
      condition->findtypefield = k % 3 == 0 ? 2 : 0;
      condition->findworkfield = 8;
      condition->findmailtext = L"example, счёт, report";
      rule->conditions->Add(condition);
      rule->usingcompound = 1;
    }
  }
}

#ifdef VELLAMORA_BENCH_GMIME
double GMimeParse(const std::vector<fs::path>& files) {
  const auto start = std::chrono::steady_clock::now();
  for (const auto& path : files) {
    GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, nullptr);
    if (!stream) continue;
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    if (GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr)) {
      GMimeObject* body = g_mime_message_get_body(message);
      // The text is a fresh string that the caller must free, while the body still belongs to the
      // message and goes with it.
      if (body && GMIME_IS_TEXT_PART(body)) g_free(g_mime_text_part_get_text(GMIME_TEXT_PART(body)));
      g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
  }
  return Seconds(start);
}
#endif

}  // namespace

int main() {
#ifdef VELLAMORA_BENCH_GMIME
  g_mime_init();
#endif
  TestHome home;
  Utf8Locale locale;
  // Declared after home, because it works inside home's folder, and therefore destroyed before it.
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("SQLite3")});
  const fs::path in = home.Root() / "in";
  const auto files = WriteFolder(in);
  std::printf("%d stored messages, 20 rules, files and SQLite rows\n", kMessages);

  CProject project;
  CProjectSettings& settings = *project.SettingsRecord;
  settings.ReceiveMailFolder = Utf8ToWide(in.string());
  settings.FilteredMailFolder = Utf8ToWide((home.Root() / "out").string());
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((home.Root() / "made" / "m*.txt").string());
  fs::create_directories(home.Root() / "made");
  AddTenRules(*settings.CreateFilesRules, L"f");
  std::wstring text = L"Filtered:";
  // Names each of the ten file rules once: " {%#f0%}" up to " {%#f9%}".
  for (int k = 0; k < 10; ++k) text += L" {%#f" + std::to_wstring(k) + L"%}";
  settings.CreateFilesRules->templateText = text;

  settings.DbCreate = 1;
  DbConnectionSettings database = SqliteSettings(home.Root() / "mail.sqlite");
  {
    DbLink link;
    auto connection = OpenOrFail(link, database);
    if (!connection) return 1;
    std::wstring create = L"CREATE TABLE mail (";
    // Only the first column goes without a comma, which gives "c0 TEXT, c1 TEXT" and so on up to
    // c9.
    for (int k = 0; k < 10; ++k) create += (k ? L", c" : L"c") + std::to_wstring(k) + L" TEXT";
    connection->Execute(create + L")");
    // The table must exist before the job starts, and this connection is closed by then. The job
    // gets its own copy of the connection settings below.
    CloseDbConnection(link, *connection);
  }
  settings.DatabaseRules->connection = database;
  settings.DatabaseRules->connection.name = L"mail";
  AddTenRules(*settings.DatabaseRules, L"d");
  // Rule k fills column ck of the table made above, so the number of rules and of columns must
  // stay equal.
  for (int k = 0; k < 10; ++k) {
    settings.DatabaseRules->GetRule(k)->table = L"mail";
    settings.DatabaseRules->GetRule(k)->column = L"c" + std::to_wstring(k);
  }

  // Stays 0 in a build without GMime, which leaves out the ratio at the end.
  double gmime = 0;
#ifdef VELLAMORA_BENCH_GMIME
  gmime = GMimeParse(files);
  std::printf("GMime parsing:  %.0f messages/s\n", kMessages / gmime);
#endif
  OptionsData options;
  RecordingWindowPort window;
  auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
  MailFilterOutcome outcome;
  // The clock starts once the job object exists, so only the worker's run is measured.
  const auto start = std::chrono::steady_clock::now();
  MailFilterWorker(*job, &outcome);
  const double filter = Seconds(start);
  std::printf("filtering job:  %.0f messages/s (%d handled, %d left)\n", kMessages / filter, outcome.handled,
              outcome.left);
  // The number of messages cancels out of the two rates: 2 s for GMime and 4 s for the filter give
  // 0.50.
  if (gmime > 0) std::printf("ratio filtering / GMime parsing: %.2f (goal 0.5)\n", gmime / filter);
#ifdef VELLAMORA_BENCH_GMIME
  g_mime_shutdown();
#endif
  // A run that did not handle the whole folder ends with an error code, since its rate would not
  // be comparable.
  return outcome.handled == kMessages ? 0 : 1;
}

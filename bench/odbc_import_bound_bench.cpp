// The Add table command on PostgreSQL tables past the 256 MB a table file
// holds (65,000 rows of 16,000 characters, 1.04 G characters, made by the
// server, and one twice as long), beside psql fetching the same tables in the
// same run, whole (SELECT, as a driver that holds a whole result does) and
// streamed (\copy). The import reads a table a block of rows at a time and
// refuses it once its text passes the bound, so its memory does not grow with
// the table. Prints for each the time and the peak resident memory against
// the table's text (UTF-8 bytes), and the ratios: the import's peak on the
// longer table / on the shorter (goal: at most 1.1), psql SELECT's peak / the
// import's on the longer table (goal: more than 1.5), and the import's peak /
// the bound's text as the program holds it, 4 bytes a character (goal: at
// most 1.2).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>

#include "datasource/RecipientTableSource.h"
#include "datasource/TableExport.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "support/ChildProcess.h"
#include "support/ProcessMemory.h"
#include "support/TestHome.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/peers/DbServers.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// VELLAMORA_BENCH_ROWS makes other tables (16,000 characters a row; past the bound from 16,778 rows).
const int kRows = std::getenv("VELLAMORA_BENCH_ROWS") ? std::atoi(std::getenv("VELLAMORA_BENCH_ROWS")) : 65000;
constexpr int kCharacters = 16000;

struct Measure {
  double seconds = 0;
  long long peakBytes = 0;  // the peak resident memory the step added
  bool refused = false;     // the import: refused with the bound's message
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The step in a child of its own, so that its peak is its own.
template <typename Step>
Measure InChild(Step step) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const Measure measure = step();
    (void)!::write(channel[1], &measure, sizeof measure);
    ::_exit(0);
  }
  ::close(channel[1]);
  Measure measure;
  const bool got = ::read(channel[0], &measure, sizeof measure) == static_cast<ssize_t>(sizeof measure);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!got) throw std::runtime_error("the measuring child gave no result");
  return measure;
}

// Add table into a new project, as the user runs it.
Measure AddTable(const DbConnectionSettings& settings, TestHome& home) {
  Measure measure;
  const long long before = static_cast<long long>(ProcessStatusBytes("VmRSS"));
  ResetPeakResident();
  const auto start = std::chrono::steady_clock::now();
  CProject project;
  project.NewSettings();
  ProjectDatabaseSettings(project) = settings;
  project.TableSourceKind = kSourceDatabaseTable;
  const RecipientTableOutcome outcome = BringRecipientTable(project, {L"big", nullptr, -1, -1});
  measure.seconds = Seconds(start);
  measure.peakBytes = static_cast<long long>(ProcessStatusBytes("VmHWM")) - before;
  const auto boxes = home.Notifications().Messages();
  measure.refused = !outcome.done && !boxes.empty() && boxes.back().text == TableTextTooLargeText(L"big");
  if (!measure.refused)
    std::fprintf(
        stderr, "the import was not refused with the bound's message: %s\n",
        boxes.empty() ? (outcome.done ? "it took the table" : "no box") : WideToUtf8(boxes.back().text).c_str());
  return measure;
}

// psql runs the command (as the servers' administrator) with its output
// dropped; its own peak from the kernel's account of the children waited for.
Measure Psql(const DbServers& servers, const std::string& command) {
  Measure measure;
  const auto start = std::chrono::steady_clock::now();
  const int drop = ::open("/dev/null", O_WRONLY);
  const pid_t pid = Spawn({"runuser", "-u", "postgres", "--", "psql", "-h", servers.Value("POSTGRES_SOCKET_DIR"), "-p",
                           servers.Value("POSTGRES_PORT"), "-U", "postgres", "-d", servers.Database(), "-At", "-v",
                           "ON_ERROR_STOP=1", "-c", command},
                          drop);
  ::close(drop);
  int status = 0;
  if (!WaitFor(pid, 600000, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("psql failed: " + command);
  measure.seconds = Seconds(start);
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  measure.peakBytes = children.ru_maxrss * 1024LL;
  return measure;
}

struct TableMeasures {
  int rows = 0;
  Measure copy, select, import;
};

TableMeasures MeasureTable(DbServers& servers, TestHome& home, int rows) {
  TableMeasures measures;
  measures.rows = rows;
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; DROP TABLE IF EXISTS big; CREATE TABLE big (n INTEGER, t TEXT); "
                   "INSERT INTO big SELECT g, repeat('x', " +
                       std::to_string(kCharacters) + ") FROM generate_series(1, " + std::to_string(rows) +
                       ") g; ANALYZE big;");
  const DbConnectionSettings settings = PostgresSettings(servers);
  // psql once to warm the server's cache.
  Psql(servers, "\\copy big TO STDOUT");
  measures.copy = InChild([&] { return Psql(servers, "\\copy big TO STDOUT"); });
  measures.select = InChild([&] { return Psql(servers, "SELECT * FROM big"); });
  measures.import = InChild([&] { return AddTable(settings, home); });

  constexpr double kMb = 1048576.0;
  const double textBytes = static_cast<double>(rows) * kCharacters;  // one byte a character in UTF-8
  std::printf("table: %d rows of %d characters = %.0f MB of text (UTF-8)\n", rows, kCharacters, textBytes / kMb);
  std::printf("  psql \\copy (streamed): %.3f s, peak %.1f MB = %.3fx the text\n", measures.copy.seconds,
              measures.copy.peakBytes / kMb, measures.copy.peakBytes / textBytes);
  std::printf("  psql SELECT (whole result): %.3f s, peak %.1f MB = %.3fx the text\n", measures.select.seconds,
              measures.select.peakBytes / kMb, measures.select.peakBytes / textBytes);
  std::printf("  Add table: %s in %.3f s, peak %.1f MB = %.3fx the text\n",
              measures.import.refused ? "refused with the bound's message" : "NOT refused as it should be",
              measures.import.seconds, measures.import.peakBytes / kMb, measures.import.peakBytes / textBytes);
  return measures;
}

int Run() {
  TestHome home;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  const TableMeasures shorter = MeasureTable(servers, home, kRows);
  const TableMeasures longer = MeasureTable(servers, home, 2 * kRows);
  const double boundHeld = static_cast<double>(kMostTableFileBytes) * sizeof(wchar_t);
  std::printf("ratio Add table peak, %d rows / %d rows %.2f (goal: at most 1.1)\n", longer.rows, shorter.rows,
              static_cast<double>(longer.import.peakBytes) / shorter.import.peakBytes);
  std::printf("ratio psql SELECT peak / Add table peak, %d rows %.2f (goal: more than 1.5)\n", longer.rows,
              static_cast<double>(longer.select.peakBytes) / longer.import.peakBytes);
  std::printf("ratio Add table peak / the bound's text as held (%.0f MB) %.2f (goal: at most 1.2)\n",
              boundHeld / 1048576.0, longer.import.peakBytes / boundHeld);
  std::printf("ratio time psql SELECT / Add table, %d rows %.2f\n", longer.rows,
              longer.select.seconds / longer.import.seconds);
  return shorter.import.refused && longer.import.refused ? 0 : 1;
}

}  // namespace

int main() {
  // Caught here so that the servers' owners stop them on the way out.
  try {
    return Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

// Reading a 200,000-row, 10-column table through the database layer, from
// PostgreSQL and from MariaDB, beside unixODBC's own client (isql -b) dumping
// the same table in the same run: the cursor's rows as texts alone, the rows
// filled into a table, and the whole Add table command (the table read, its
// file written, the list and the check of the values the file cannot hold)
// into a project. Prints rows per second, the ratios (isql's time / ours: 1 or
// more means at least as fast; goals 0.9 for the read, 0.8 into a table and
// 0.5 for Add table) and the peak memory against the table's text (goals: at
// most 2x into a table, 4x for Add table).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <memory>
#include <string>

#include "datasource/CDbConnection.h"
#include "datasource/DbConnectionStrings.h"
#include "datasource/RecipientListImport.h"
#include "datasource/RecipientTableSource.h"
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CTable.h"
#include "support/ChildProcess.h"
#include "support/peers/DbServers.h"
#include "support/TestHome.h"
#include "tests/support/datasource/OdbcTestSources.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// VELLAMORA_BENCH_ROWS makes a smaller table for a quick look.
const int kRows = std::getenv("VELLAMORA_BENCH_ROWS") ? std::atoi(std::getenv("VELLAMORA_BENCH_ROWS")) : 200000;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1) * 1024;
  }
  return 0;
}

struct Reading {
  double seconds = 0;
  long long textBytes = 0;    // UTF-8 bytes of every cell
  long long memoryBytes = 0;  // resident growth while reading and holding the table
  int rows = 0;
  double userSeconds = 0;    // the reader's own processor time, in the program
  double systemSeconds = 0;  // and in the kernel on its behalf (page faults)
  long minorFaults = 0;
};

double CpuSeconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// The UTF-8 bytes of every cell of the table.
long long TextBytes(const CTable& table) {
  long long bytes = 0;
  for (int r = 0; r < table.GetRowCount(); ++r) {
    for (int c = 0; c < table.GetColumnCount(); ++c) {
      CTableCell* cell = table.GetCell(r, c);
      if (cell && cell->text) bytes += static_cast<long long>(WideToUtf8(cell->text).size());
    }
  }
  return bytes;
}

// The Add table command into a new project, as the user runs it.
Reading AddTable(const DbConnectionSettings& settings) {
  Reading reading;
  const long long before = StatusBytes("VmRSS");
  rusage usageBefore{};
  ::getrusage(RUSAGE_SELF, &usageBefore);
  const auto start = std::chrono::steady_clock::now();
  CProject project;
  project.NewSettings();
  if (!project.CreateWorkFolder(1)) throw std::runtime_error("no work folder");
  ProjectDatabaseSettings(project) = settings;
  project.TableSourceKind = kSourceDatabaseTable;
  TableSourceChoice choice;
  choice.tableName = L"bench";
  const RecipientTableOutcome outcome = BringRecipientTable(project, choice);
  if (!outcome.done) {
    std::fprintf(stderr, "Add table failed: %s\n", WideToUtf8(outcome.failure).c_str());
    throw std::runtime_error("the benchmark's table cannot be added");
  }
  reading.seconds = Seconds(start);
  rusage usageAfter{};
  ::getrusage(RUSAGE_SELF, &usageAfter);
  reading.userSeconds = CpuSeconds(usageAfter.ru_utime) - CpuSeconds(usageBefore.ru_utime);
  reading.systemSeconds = CpuSeconds(usageAfter.ru_stime) - CpuSeconds(usageBefore.ru_stime);
  reading.minorFaults = usageAfter.ru_minflt - usageBefore.ru_minflt;
  reading.memoryBytes = StatusBytes("VmHWM") - before;
  reading.rows = static_cast<int>(outcome.list.RowCount());
  reading.textBytes = TextBytes(project.Recipients);
  return reading;
}

Reading ReadIntoTable(DbConnectionSettings settings, bool intoTable) {
  Reading reading;
  DbLink link;
  const long long before = StatusBytes("VmRSS");
  rusage usageBefore{};
  ::getrusage(RUSAGE_SELF, &usageBefore);
  const auto start = std::chrono::steady_clock::now();
  auto table = std::make_unique<CTable>();
  {
    auto connection = OpenDbConnection(link, &settings);
    if (!connection) {
      std::fprintf(stderr, "cannot open: %s\n", WideToUtf8(link.openFailure).c_str());
      throw std::runtime_error("the benchmark's table cannot be read");
    }
    CDbTable* cursor = connection->OpenTable(L"bench");
    if (!cursor) throw std::runtime_error("the benchmark's table cannot be read");
    if (intoTable) {
      reading.rows = FillTableFromDbTable(*cursor, *table, 0, 0).rows;
    } else {
      cursor->ReadColumnNames();
      std::vector<std::wstring> cells;
      if (cursor->MoveFirst()) {
        while (!cursor->IsEOF()) {
          cells.clear();
          cursor->ReadRow(cells);
          ++reading.rows;
          for (const auto& cell : cells) reading.textBytes += static_cast<long long>(cell.size());
          cursor->MoveNext();
        }
      }
    }
    connection->CloseTable(cursor);
  }
  reading.seconds = Seconds(start);
  rusage usageAfter{};
  ::getrusage(RUSAGE_SELF, &usageAfter);
  reading.userSeconds = CpuSeconds(usageAfter.ru_utime) - CpuSeconds(usageBefore.ru_utime);
  reading.systemSeconds = CpuSeconds(usageAfter.ru_stime) - CpuSeconds(usageBefore.ru_stime);
  reading.minorFaults = usageAfter.ru_minflt - usageBefore.ru_minflt;
  reading.memoryBytes = StatusBytes("VmHWM") - before;
  if (!intoTable) return reading;
  reading.rows = table->GetRowCount();
  reading.textBytes = TextBytes(*table);
  return reading;
}

// The read in a child of its own, so that its peak memory is its own and not
// that of an earlier read whose freed blocks the heap kept.
enum class Step { kRead, kIntoTable, kAddTable };

Reading ReadInChild(const DbConnectionSettings& settings, Step step) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    Reading reading = step == Step::kAddTable ? AddTable(settings) : ReadIntoTable(settings, step == Step::kIntoTable);
    (void)!::write(channel[1], &reading, sizeof reading);
    ::_exit(0);
  }
  ::close(channel[1]);
  Reading reading;
  const bool got = ::read(channel[0], &reading, sizeof reading) == static_cast<ssize_t>(sizeof reading);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!got) throw std::runtime_error("the reading child gave no result");
  return reading;
}

double IsqlSeconds(const std::string& connectionString) {
  ::setenv("VELLAMORA_BENCH_CONNECTION", connectionString.c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  ProcessResult result = RunProcess(
      {"bash", "-c", "printf 'SELECT * FROM bench\\n' | isql -b -x0x09 -k \"$VELLAMORA_BENCH_CONNECTION\" >/dev/null"},
      600000);
  const double seconds = Seconds(start);
  if (result.exitCode != 0) {
    std::fprintf(stderr, "isql failed: %s\n", result.output.c_str());
    throw std::runtime_error("the benchmark's table cannot be read");
  }
  return seconds;
}

void Report(const char* engine, const Reading& cursor, const Reading& ours, const Reading& added, double isql) {
  std::printf("%-10s isql -b: %.3f s = %.0f rows/s\n", engine, isql, kRows / isql);
  std::printf("%-10s read: %d rows in %.3f s = %.0f rows/s; ratio isql/read %.2f (goal 0.90); peak %.1f MB\n", engine,
              cursor.rows, cursor.seconds, cursor.rows / cursor.seconds, isql / cursor.seconds,
              cursor.memoryBytes / 1048576.0);
  std::printf("%-10s into a table: %d rows in %.3f s = %.0f rows/s; ratio isql/table %.2f (goal 0.80)\n", engine,
              ours.rows, ours.seconds, ours.rows / ours.seconds, isql / ours.seconds);
  std::printf(
      "%-10s processor time, read: user %.3f s, system %.3f s, %ld page faults; into a table: user %.3f s, "
      "system %.3f s, %ld page faults\n",
      engine, cursor.userSeconds, cursor.systemSeconds, cursor.minorFaults, ours.userSeconds, ours.systemSeconds,
      ours.minorFaults);
  std::printf("%-8s memory: peak %.1f MB for %.1f MB of cell text (UTF-8) = %.2fx\n", engine,
              ours.memoryBytes / 1048576.0, ours.textBytes / 1048576.0,
              static_cast<double>(ours.memoryBytes) / ours.textBytes);
  std::printf(
      "%-10s Add table: %d rows in %.3f s = %.0f rows/s; ratio isql/Add table %.2f (goal 0.50); user %.3f s, "
      "system %.3f s, %ld page faults\n",
      engine, added.rows, added.seconds, added.rows / added.seconds, isql / added.seconds, added.userSeconds,
      added.systemSeconds, added.minorFaults);
  std::printf("%-10s Add table memory: peak %.1f MB for %.1f MB of cell text (UTF-8) = %.2fx (goal 4)\n", engine,
              added.memoryBytes / 1048576.0, added.textBytes / 1048576.0,
              static_cast<double>(added.memoryBytes) / added.textBytes);
}

}  // namespace

int Run() {
  TestHome home;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  OdbcDriverConfig drivers(home.Root() / "odbc",
                           {DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "all");

  // PostgreSQL: the table is made by the server itself from a series.
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; CREATE TABLE bench (id INTEGER, name VARCHAR(40), email VARCHAR(60), city "
                   "VARCHAR(20), amount NUMERIC(12,2), created DATE, score DOUBLE PRECISION, phone BIGINT, note "
                   "VARCHAR(20), flag INTEGER); INSERT INTO bench SELECT s, 'Имя ' || s, 'user' || s || "
                   "'@example.test', (ARRAY['Москва','Тверь','Казань','Омск','Самара'])[1 + s % 5], s * 1.25, DATE "
                   "'2020-01-01' + s % 1000, s / 7.0, 79000000000 + s, repeat('x', s % 20), s % 2 FROM "
                   "generate_series(1, " +
                       std::to_string(kRows) + ") s; ANALYZE bench;");
  DbConnectionSettings postgres = PostgresSettings(servers);
  DbDriverList postgresList;
  FindInstalledDriver(postgresList, L"SQL Server");
  const std::string postgresString = WideToUtf8(BuildConnectionString(postgres, postgresList.driver));

  // MariaDB: the table is made by the server itself from a sequence.
  servers.AdminSql(
      "mariadb",
      std::string("CREATE TABLE vellamora_test.bench (id INT, name VARCHAR(40), email VARCHAR(60), city VARCHAR(20), "
                  "amount DECIMAL(12,2), created DATE, score DOUBLE, phone BIGINT, note VARCHAR(20), flag INT) "
                  "CHARACTER SET utf8mb4;"
                  "USE vellamora_test; INSERT INTO bench SELECT seq, CONCAT('Имя ', seq), CONCAT('user', seq, "
                  "'@example.test'), ELT(1 + seq % 5, 'Москва', 'Тверь', 'Казань', 'Омск', 'Самара'), seq * 1.25, "
                  "DATE_ADD('2020-01-01', INTERVAL seq % 1000 DAY), seq / 7.0, 79000000000 + seq, REPEAT('x', seq % "
                  "20), seq % 2 FROM seq_1_to_" +
                  std::to_string(kRows) + ";")
          .c_str());
  DbConnectionSettings maria = MariaDbSettings(servers);
  DbDriverList mariaList;
  FindInstalledDriver(mariaList, L"MySQL");
  const std::string mariaString = WideToUtf8(BuildConnectionString(maria, mariaList.driver));

  // isql once to warm the engines' caches; each read of ours in a fresh child.
  // VELLAMORA_BENCH_ENGINE=postgres or mariadb measures the one engine.
  const std::string only = std::getenv("VELLAMORA_BENCH_ENGINE") ? std::getenv("VELLAMORA_BENCH_ENGINE") : "";
  if (only.empty() || only == "postgres") {
    IsqlSeconds(postgresString);
    const double postgresIsql = IsqlSeconds(postgresString);
    const Reading postgresCursor = ReadInChild(postgres, Step::kRead);
    const Reading postgresOurs = ReadInChild(postgres, Step::kIntoTable);
    const Reading postgresAdded = ReadInChild(postgres, Step::kAddTable);
    Report("PostgreSQL", postgresCursor, postgresOurs, postgresAdded, postgresIsql);
  }
  if (only.empty() || only == "mariadb") {
    IsqlSeconds(mariaString);
    const double mariaIsql = IsqlSeconds(mariaString);
    const Reading mariaCursor = ReadInChild(maria, Step::kRead);
    const Reading mariaOurs = ReadInChild(maria, Step::kIntoTable);
    const Reading mariaAdded = ReadInChild(maria, Step::kAddTable);
    Report("MariaDB", mariaCursor, mariaOurs, mariaAdded, mariaIsql);
  }
  return 0;
}

int main() {
  // Caught here so that the servers' owners stop them on the way out.
  try {
    return Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

// Reading a 200,000-row, 10-column table into a CTable through the database
// layer, from MariaDB and from SQLite, beside unixODBC's own client (isql -b)
// dumping the same table in the same run. Prints rows per second, the ratio
// (isql's time / ours: 1 or more means at least as fast) and the memory the
// read took against the table's text size (goal: at most 2x).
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
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"
#include "project/CTable.h"
#include "support/ChildProcess.h"
#include "support/DbServers.h"
#include "support/TestHome.h"
#include "tests/datasource/OdbcTestSources.h"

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
  long long textBytes = 0;   // UTF-8 bytes of every cell
  long long memoryBytes = 0; // resident growth while reading and holding the table
  int rows = 0;
};

Reading ReadIntoTable(DbConnectionSettings settings, bool intoTable) {
  Reading reading;
  DbLink link;
  const long long before = StatusBytes("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  auto table = std::make_unique<CTable>();
  {
    auto connection = OpenDbConnection(link, &settings);
    if (!connection) {
      std::fprintf(stderr, "cannot open: %s\n", WideToUtf8(DbLastOpenFailure()).c_str());
      throw std::runtime_error("the benchmark's table cannot be read");
    }
    CDbTable* cursor = connection->OpenTable(L"bench");
    if (!cursor) throw std::runtime_error("the benchmark's table cannot be read");
    cursor->ReadColumnNames();
    for (const auto& name : cursor->columnNames) table->AddColumn(name);
    std::vector<std::wstring> cells;
    if (cursor->MoveFirst()) {
      while (!cursor->IsEOF()) {
        cells.clear();
        cursor->ReadRow(cells);
        if (!intoTable) {
          ++reading.rows;
          for (const auto& cell : cells) reading.textBytes += static_cast<long long>(WideToUtf8(cell).size());
          cursor->MoveNext();
          continue;
        }
        table->AddRow(-1);
        const int row = table->GetRowCount() - 1;
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
          // The cell takes a new[] text with two zero units after it, as the table's cells hold.
          auto* text = new wchar_t[cells[c].size() + 2];
          std::wmemcpy(text, cells[c].c_str(), cells[c].size());
          text[cells[c].size()] = text[cells[c].size() + 1] = 0;
          table->SetCellText(row, c, text);
        }
        cursor->MoveNext();
      }
    }
    connection->CloseTable(cursor);
  }
  reading.seconds = Seconds(start);
  reading.memoryBytes = StatusBytes("VmHWM") - before;
  if (!intoTable) return reading;
  reading.rows = table->GetRowCount();
  for (int r = 0; r < table->GetRowCount(); ++r) {
    for (int c = 0; c < table->GetColumnCount(); ++c) {
      CTableCell* cell = table->GetCell(r, c);
      if (cell && cell->text) reading.textBytes += static_cast<long long>(WideToUtf8(cell->text).size());
    }
  }
  return reading;
}

// The read in a child of its own, so that its peak memory is its own and not
// that of an earlier read whose freed blocks the heap kept.
Reading ReadInChild(const DbConnectionSettings& settings, bool intoTable) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    Reading reading = ReadIntoTable(settings, intoTable);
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
      {"bash", "-c",
       "printf 'SELECT * FROM bench\\n' | isql -b -x0x09 -k \"$VELLAMORA_BENCH_CONNECTION\" >/dev/null"},
      600000);
  const double seconds = Seconds(start);
  if (result.exitCode != 0) {
    std::fprintf(stderr, "isql failed: %s\n", result.output.c_str());
    throw std::runtime_error("the benchmark's table cannot be read");
  }
  return seconds;
}

void Report(const char* engine, const Reading& cursor, const Reading& ours, double isql) {
  std::printf("%-8s cursor alone: %d rows in %.3f s = %.0f rows/s; ratio isql/cursor %.2f; peak %.1f MB\n", engine,
              cursor.rows, cursor.seconds, cursor.rows / cursor.seconds, isql / cursor.seconds,
              cursor.memoryBytes / 1048576.0);
  std::printf("%-8s into CTable: %d rows in %.3f s = %.0f rows/s; isql -b: %.3f s = %.0f rows/s; ratio isql/layer %.2f\n",
              engine, ours.rows, ours.seconds, ours.rows / ours.seconds, isql, kRows / isql, isql / ours.seconds);
  std::printf("%-8s memory: peak %.1f MB for %.1f MB of cell text (UTF-8) = %.2fx\n", engine, ours.memoryBytes / 1048576.0,
              ours.textBytes / 1048576.0, static_cast<double>(ours.memoryBytes) / ours.textBytes);
}

}  // namespace

int Run() {
  TestHome home;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("SQLite3")});

  // MariaDB: the table is made by the server itself from a sequence.
  DbServers servers(home.Root(), "mariadb");
  servers.AdminSql("mariadb",
                   std::string("CREATE TABLE vellamora_test.bench (id INT, name VARCHAR(40), email VARCHAR(60), city VARCHAR(20), "
                   "amount DECIMAL(12,2), created DATE, score DOUBLE, phone BIGINT, note VARCHAR(20), flag INT) "
                   "CHARACTER SET utf8mb4;"
                   "USE vellamora_test; INSERT INTO bench SELECT seq, CONCAT('Имя ', seq), CONCAT('user', seq, "
                   "'@example.test'), ELT(1 + seq % 5, 'Москва', 'Тверь', 'Казань', 'Омск', 'Самара'), seq * 1.25, "
                   "DATE_ADD('2020-01-01', INTERVAL seq % 1000 DAY), seq / 7.0, 79000000000 + seq, REPEAT('x', seq % "
                   "20), seq % 2 FROM seq_1_to_" + std::to_string(kRows) + ";").c_str());
  DbConnectionSettings maria = MariaDbSettings(servers);
  DbDriverList list;
  FindInstalledDriver(list, L"MySQL");
  const std::string mariaString = WideToUtf8(BuildConnectionString(maria, list.driver));

  // SQLite: a file made through the layer.
  DbConnectionSettings lite;
  lite.kind = kDbSqlServer;
  lite.database = Utf8ToWide((home.Root() / "bench.sqlite").string());
  {
    DbLink link;
    auto connection = OpenDbConnection(link, &lite);
    if (!connection) return 1;
    connection->Execute(
        L"CREATE TABLE bench (id INTEGER, name TEXT, email TEXT, city TEXT, amount NUMERIC(12,2), created DATE, "
        L"score DOUBLE, phone BIGINT, note TEXT, flag INTEGER)");
    connection->Execute(
        L"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < " + std::to_wstring(kRows) +
        L") INSERT INTO bench SELECT n, 'Имя ' || n, 'user' || n || '@example.test', CASE n % 5 WHEN 0 THEN 'Москва' WHEN 1 THEN 'Тверь' WHEN 2 "
        L"THEN 'Казань' WHEN 3 THEN 'Омск' ELSE 'Самара' END, n * 1.25, date('2020-01-01', '+' || (n % 1000) || ' "
        L"days'), n / 7.0, 79000000000 + n, substr('xxxxxxxxxxxxxxxxxxxx', 1, n % 20), n % 2 FROM s");
  }
  DbDriverList liteList;
  FindInstalledDriver(liteList, L"SQL Server");
  const std::string liteString = WideToUtf8(BuildConnectionString(lite, liteList.driver));

  // isql once to warm the engines' caches; each read of ours in a fresh child.

  IsqlSeconds(mariaString);
  const double mariaIsql = IsqlSeconds(mariaString);
  const Reading mariaCursor = ReadInChild(maria, false);
  const Reading mariaOurs = ReadInChild(maria, true);
  Report("MariaDB", mariaCursor, mariaOurs, mariaIsql);


  IsqlSeconds(liteString);
  const double liteIsql = IsqlSeconds(liteString);
  const Reading liteCursor = ReadInChild(lite, false);
  const Reading liteOurs = ReadInChild(lite, true);
  Report("SQLite", liteCursor, liteOurs, liteIsql);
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

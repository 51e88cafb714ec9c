// A whole send job over one connection to Postfix's smtp-sink on loopback:
// 10,000 recipient rows, each an HTML message filled for its row with one
// inline picture, beside smtp-source sending as many messages of the same
// size over one connection to the same sink in the same run. Prints both
// rates, their ratio, and how far the job's resident memory rose above what
// it was when the job started, for 1,000 and for 10,000 rows; and the same
// for 1,000 rows of a message of about 57 KB, a size whose buffers once made
// the heap shrink and grow again for every message.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/smtp_sink.h"
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "foundation/OptionsData.h"
#include "transport/MailJob.h"
#include "transport/MailerTextExchange.h"
#include "transport/SendMailJob.h"
#include "transport/WindowPort.h"

namespace {

namespace fs = std::filesystem;
using vellamora::JobProgressState;

constexpr int kRows = 10000;
constexpr int kSmallRows = 1000;
// The page's characters before its picture: a message of about 14 KB, and one of about 57 KB.
constexpr std::size_t kPageCharacters = 2000;
constexpr std::size_t kLargePageCharacters = 20000;

// A server of one connection that answers every command and counts the
// bytes of the one message it gets: the size smtp-source is to send.
class MessageSizer {
 public:
  MessageSizer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~MessageSizer() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }
  std::size_t Bytes() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  void Serve() {
    const int connection = ::accept(listener_, nullptr, nullptr);
    auto say = [&](const char* reply) { (void)!::write(connection, reply, std::strlen(reply)); };
    say("220 sizer ESMTP\r\n");
    std::string pending;
    bool inData = false;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
      if (inData) {
        const auto end = pending.find("\r\n.\r\n");
        if (end == std::string::npos) continue;
        bytes_ = end + 2;
        pending.erase(0, end + 5);
        inData = false;
        say("250 queued\r\n");
      }
      for (auto line = pending.find("\r\n"); !inData && line != std::string::npos; line = pending.find("\r\n")) {
        const std::string command = pending.substr(0, 4);
        pending.erase(0, line + 2);
        if (command == "DATA") {
          inData = true;
          say("354 go on\r\n");
        } else if (command == "QUIT") {
          say("221 bye\r\n");
          ::close(connection);
          return;
        } else {
          say("250 ok\r\n");
        }
      }
    }
    ::close(connection);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::size_t bytes_ = 0;
};

// The main window as far as a job reaches it: it answers the mailer-text request.
class QuietWindow : public vellamora::WindowPort {
 public:
  void AddReportLine(const std::wstring&) override {}
  void SetProgress(std::int32_t, std::int32_t) override {}
  void SetProgressState(JobProgressState) override {}
  void InsertReceivedMailRow(std::int32_t, const std::vector<std::wstring>&, const std::wstring&) override {}
  void RunSaveCommand() override {}
  void PostQueueMessage(std::int32_t number, void*) override {
    if (number == vellamora::kMailerTextRequest) vellamora::PostMailerTextReply(L"Vellamora 1.0.0.0");
  }
  void AppendFilteredMailRow(const std::vector<std::wstring>&, const std::wstring&) override {}
  void SetFilterProgress(std::int32_t) override {}
  void FilteringEnded() override {}
  void RefillReceivedMailRows() override {}
};

long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

struct JobRun {
  double seconds = 0;
  long tableKilobytes = 0;  // resident growth while the table was filled
  long jobKilobytes = 0;    // the job's peak resident memory above its start
};

JobRun RunJob(int rows, int port, const fs::path& folder, std::size_t pageCharacters) {
  JobRun run;
  OptionsData options;
  options.LogsFolder = vellamora::Utf8ToWide((folder / "logs").string());
  QuietWindow window;
  const long beforeTable = StatusKilobytes("VmRSS:");
  auto project = std::make_unique<CProject>();
  project->ProjectPath = vellamora::Utf8ToWide((folder / "bench.vdx").string());
  project->Saved = 1;
  auto& settings = *project->SettingsRecord;
  settings.Name = L"Отдел рассылки";
  settings.EMail = L"sender@example.test";
  settings.SmtpServer = L"127.0.0.1";
  settings.SmtpPort = port;
  settings.MessageType = 1;
  settings.NameColumnIndex = 0;
  settings.EMailColumnIndex = 1;
  project->Subject = L"Письмо для {%!Name%}";
  project->MessageFile = vellamora::Utf8ToWide((folder / "docs" / "message.htm").string());
  std::wstring page = L"<html><body><h1>Здравствуйте, {%!Name%}!</h1>\r\n";
  while (page.size() < pageCharacters)
    page += L"<p>Новости для города {%!City%}: цены, сроки и условия поставки.</p>\r\n";
  project->MessageText = page + L"<img src=\"logo.gif\"></body></html>";
  const std::vector<std::wstring> columns = {L"Name", L"EMail", L"City"};
  for (const auto& column : columns) project->Recipients.AddColumn(column);
  for (int row = 0; row < rows; ++row) {
    project->Recipients.AddRow(-1);
    const std::wstring cells[] = {L"Получатель " + std::to_wstring(row),
                                  L"user" + std::to_wstring(row) + L"@example.test",
                                  L"Город " + std::to_wstring(row % 97)};
    for (int column = 0; column < 3; ++column) {
      project->Recipients.SetCellText(row, column, vellamora::CopyToTextBuffer<wchar_t>(cells[column]));
    }
  }
  const long beforeJob = StatusKilobytes("VmRSS:");
  run.tableKilobytes = beforeJob - beforeTable;
  {
    // The peak from here on is the job's.
    std::ofstream("/proc/self/clear_refs") << "5";
  }
  auto job = vellamora::MakeMailJob(MailJob::kSendMode, *project, &options, columns, window);
  const auto started = std::chrono::steady_clock::now();
  SendMailJob(*job);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.jobKilobytes = StatusKilobytes("VmHWM:") - beforeJob;
  return run;
}

// The job in a child process of its own, so that each run starts from a
// fresh heap and its peak is its own.
JobRun RunJobApart(int rows, int port, const fs::path& folder, std::size_t pageCharacters) {
  JobRun run;
  int channel[2];
  if (::pipe(channel) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const JobRun measured = RunJob(rows, port, folder, pageCharacters);
    (void)!::write(channel[1], &measured, sizeof measured);
    ::_exit(0);
  }
  ::close(channel[1]);
  if (child > 0) {
    (void)!::read(channel[0], &run, sizeof run);
    ::waitpid(child, nullptr, 0);
  }
  ::close(channel[0]);
  return run;
}

double SourceSeconds(int port, std::size_t bytes, int count) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = bench::StartProgram({"/usr/sbin/smtp-source", "-l", std::to_string(bytes), "-m",
                                         std::to_string(count), "-s", "1", "-d", "-f", "sender@example.test", "-t",
                                         "user@example.test", "127.0.0.1:" + std::to_string(port)});
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_SendJobOfTenThousandRows(benchmark::State& state) {
  char pattern[] = "/tmp/vellamora-sendjob-bench-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  fs::create_directories(folder / "docs");
  std::ofstream(folder / "docs" / "logo.gif", std::ios::binary) << "GIF89a" << std::string(6000, '\x5a');

  const auto messageBytes = [&](std::size_t pageCharacters) {
    MessageSizer sizer;
    RunJob(1, sizer.Port(), folder, pageCharacters);
    return sizer.Bytes();
  };
  const std::size_t bytes = messageBytes(kPageCharacters);
  const std::size_t largeBytes = messageBytes(kLargePageCharacters);
  bench::SmtpSink sink({"-c"});
  for (auto _ : state) {
    const JobRun small = RunJobApart(kSmallRows, sink.port, folder, kPageCharacters);
    const JobRun large = RunJobApart(kRows, sink.port, folder, kPageCharacters);
    const JobRun largeMessages = RunJobApart(kSmallRows, sink.port, folder, kLargePageCharacters);
    const double smallSourceSeconds = SourceSeconds(sink.port, bytes, kSmallRows);
    const double sourceSeconds = SourceSeconds(sink.port, bytes, kRows);
    const double largeSourceSeconds = SourceSeconds(sink.port, largeBytes, kSmallRows);
    const double jobRate = kRows / large.seconds;
    const double sourceRate = kRows / sourceSeconds;
    state.counters["job_msgs_per_s"] = jobRate;
    state.counters["smtp_source_msgs_per_s"] = sourceRate;
    state.counters["job_to_source"] = jobRate / sourceRate;
    std::printf("message of %zu bytes (HTML filled per row, one inline picture)\n", bytes);
    std::printf("send job: %d rows in %.2f s, %.0f messages/s; smtp-source: %.0f messages/s; ratio %.2f\n", kRows,
                large.seconds, jobRate, sourceRate, jobRate / sourceRate);
    // End to end, time against time (lower is better), at both sizes.
    std::printf(
        "end to end, job time / smtp-source time: %d rows %.2f s / %.2f s = %.2f; %d rows %.2f s / %.2f s = %.2f\n",
        kSmallRows, small.seconds, smallSourceSeconds, small.seconds / smallSourceSeconds, kRows, large.seconds,
        sourceSeconds, large.seconds / sourceSeconds);
    std::printf("table of %d rows: %ld KiB; job's peak above its start: %ld KiB\n", kSmallRows, small.tableKilobytes,
                small.jobKilobytes);
    std::printf("table of %d rows: %ld KiB; job's peak above its start: %ld KiB\n", kRows, large.tableKilobytes,
                large.jobKilobytes);
    state.counters["large_job_to_source_time"] = largeMessages.seconds / largeSourceSeconds;
    std::printf(
        "message of %zu bytes: %d rows %.2f s / smtp-source %.2f s = %.2f; job's peak above its start: %ld KiB\n",
        largeBytes, kSmallRows, largeMessages.seconds, largeSourceSeconds, largeMessages.seconds / largeSourceSeconds,
        largeMessages.jobKilobytes);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
BENCHMARK(BM_SendJobOfTenThousandRows)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

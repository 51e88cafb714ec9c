// Messages per second over one SMTP connection to Postfix's smtp-sink on
// loopback: the client with a 2 KB and a 57 KB text message and a 60 KB HTML
// message with two inline images, beside smtp-source sending the same sizes
// to the same sink in the same run. Prints both rates and their ratio, and
// the client's peak resident memory above its start.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/smtp_sink.h"
#include "transport/CSmtp.h"

namespace {

// One sink for the whole run, ended at exit.
struct Sink {
  bench::SmtpSink sink;
  const int port = sink.port;
  std::filesystem::path folder;
  Sink() {
    char pattern[] = "/tmp/vellamora-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
  }
  ~Sink() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

Sink& TheSink() {
  static Sink sink;
  return sink;
}

// smtp-source's rate for messages of this size over one connection.
double SourceRate(size_t bytes, int count) {
  auto started = std::chrono::steady_clock::now();
  pid_t pid = bench::StartProgram({"/usr/sbin/smtp-source", "-l", std::to_string(bytes), "-m", std::to_string(count),
                                   "-s", "1", "-d", "127.0.0.1:" + std::to_string(TheSink().port)});
  int status = 0;
  ::waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return count / seconds;
}

long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

enum class Message { kText2Kb, kText57Kb, kHtml60Kb };

void Send(benchmark::State& state, Message kind) {
  Sink& sink = TheSink();
  CSmtp smtp;
  smtp.Connect("127.0.0.1", static_cast<std::uint16_t>(sink.port), CSmtp::kPlain, 0, nullptr, nullptr);
  smtp.SetSenderMail("sender@example.test");
  smtp.SetSenderName("Sender");
  const bool html = kind == Message::kHtml60Kb;
  size_t size = 2048;
  std::string body;
  if (html) {
    // Two pictures of about 15 KB each; the page makes up the rest of 60 KB.
    for (int i = 0; i < 2; ++i) {
      auto path = sink.folder / ("picture" + std::to_string(i) + ".png");
      std::ofstream(path, std::ios::binary) << std::string(15000, static_cast<char>('A' + i));
      smtp.AddAttachment("picture" + std::to_string(i) + ".png");
      smtp.AttachmentPaths().push_back(path.string());
    }
    body = "<html><body>";
    while (body.size() < 20000) body += "<p>Line of the page with <b>some</b> markup and text.</p>\r\n";
    body += "<img src=\"cid:picture0.png\"><img src=\"cid:picture1.png\"></body></html>";
    size = 60 * 1024;
  } else {
    // The size of a message that went at a tenth of the speed of the others.
    size = kind == Message::kText57Kb ? 56899 : 2048;
    while (body.size() < size) body += "A line of a plain text message, about seventy characters in all.\r\n";
  }
  smtp.SetHtml(html);
  smtp.SetSubject("Benchmark");
  smtp.SetMessageBody(body);
  smtp.AddRecipient("rcpt@example.test");
  {
    // The peak from here on is the client's.
    std::ofstream("/proc/self/clear_refs") << "5";
  }
  const long before = StatusKilobytes("VmRSS:");
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    smtp.Send();
    smtp.SendRset();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const long peak = StatusKilobytes("VmHWM:") - before;
  smtp.Disconnect();
  const double messages = static_cast<double>(state.iterations());
  const double clientRate = messages / std::max(seconds, 1e-9);
  const double sourceRate = SourceRate(size, 2000);
  state.counters["client_msgs_per_s"] = clientRate;
  state.counters["smtp_source_msgs_per_s"] = sourceRate;
  state.counters["client_to_source"] = clientRate / sourceRate;
  state.counters["peak_kib"] = static_cast<double>(peak);
  const char* name = html ? "60 KB HTML, two pictures" : kind == Message::kText57Kb ? "57 KB text" : "2 KB text";
  std::printf(
      "%s: client %.0f messages/s, smtp-source %.0f messages/s, ratio %.2f; %.0f messages in %.2f s, "
      "peak %ld KiB above the start\n",
      name, clientRate, sourceRate, clientRate / sourceRate, messages, seconds, peak);
}

void BM_SendTextMessage(benchmark::State& state) { Send(state, Message::kText2Kb); }
void BM_SendTextMessageOf57Kb(benchmark::State& state) { Send(state, Message::kText57Kb); }
void BM_SendHtmlMessageWithPictures(benchmark::State& state) { Send(state, Message::kHtml60Kb); }
BENCHMARK(BM_SendTextMessage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendTextMessageOf57Kb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendHtmlMessageWithPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

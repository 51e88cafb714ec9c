// Reading a folder of stored messages into the text each one shows, beside
// GMime reading the same files in the same run; then single large messages
// (1, 4 and 10 MB, most of it an attachment) read one at a time, with the
// time ratio and the peak resident memory of each reader.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "message/CMailMessage.h"
#include "tests/support/message/MailCorpus.h"

#ifdef VELLAMORA_BENCH_GMIME
#include <gmime/gmime.h>
#endif

namespace {

constexpr int kMessageCount = 10000;

struct MailFolder {
  std::filesystem::path root;
  std::vector<std::filesystem::path> files;
  std::int64_t bytes = 0;
};

MailFolder& Folder() {
  static MailFolder folder;
  return folder;
}

// The corpus over and over, each copy with its own Message-ID, as the receive job stores them.
void WriteMailFolder(MailFolder& folder) {
  folder.root = std::filesystem::temp_directory_path() / ("mime_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder.root);
  const auto corpus = vellamora::test::MailCorpus();
  for (int i = 0; i < kMessageCount; ++i) {
    const auto& source = corpus[static_cast<std::size_t>(i) % corpus.size()];
    const std::string raw = "Message-ID: <" + std::to_string(i) + "@bench.example>\r\n" + source.raw;
    const auto path = folder.root / ("msg" + std::to_string(i) + "_" + source.fileName);
    std::ofstream(path, std::ios::binary) << raw;
    folder.files.push_back(path);
    folder.bytes += static_cast<std::int64_t>(raw.size());
  }
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stored message as the program reads it when it shows one.
std::optional<std::wstring> OurMailText(const std::filesystem::path& path) {
  std::optional<std::wstring> text;
  ReadMailTextFile(path, text);
  return text;
}

// The same the long way, as a yardstick: the whole file in memory, the part
// tree with every body copied, then the choice.
std::optional<std::wstring> PartTreeMailText(const std::filesystem::path& path) {
  CMailMessage message;
  message.SplitHeaderAndBody(ReadFileBytes(path));
  message.ParseMimeParts();
  if (!message.Boundary()) return message.DecodeMimeBody();
  const CMimePart* part = message.FindTextPart();
  if (part == nullptr) return std::nullopt;
  return part->DecodeMimeBody();
}

void BM_ReadMailText(benchmark::State& state) {
  const MailFolder& folder = Folder();
  std::int64_t withText = 0;
  for (auto _ : state) {
    withText = 0;
    for (const auto& path : folder.files) {
      const auto text = OurMailText(path);
      withText += text.has_value() && !text->empty();
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(state.iterations() * folder.bytes);
  state.counters["with_text"] = static_cast<double>(withText);
}
BENCHMARK(BM_ReadMailText)->Unit(benchmark::kMillisecond);

void BM_PartTreeText(benchmark::State& state) {
  const MailFolder& folder = Folder();
  for (auto _ : state)
    for (const auto& path : folder.files) benchmark::DoNotOptimize(PartTreeMailText(path));
  state.SetBytesProcessed(state.iterations() * folder.bytes);
}
BENCHMARK(BM_PartTreeText)->Unit(benchmark::kMillisecond);

#ifdef VELLAMORA_BENCH_GMIME
// The same choice as the program's reader: the last HTML text part, else the
// last plain one, nested multiparts asked in turn.
GMimeTextPart* ChooseTextPart(GMimeObject* object) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeTextPart* plain = nullptr;
    GMimeTextPart* html = nullptr;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
      GMimeTextPart* candidate = ChooseTextPart(g_mime_multipart_get_part(multipart, i));
      if (candidate == nullptr) continue;
      GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(candidate));
      if (g_mime_content_type_is_type(type, "text", "html")) html = candidate;
      if (g_mime_content_type_is_type(type, "text", "plain")) plain = candidate;
    }
    return html ? html : plain;
  }
  return GMIME_IS_TEXT_PART(object) ? GMIME_TEXT_PART(object) : nullptr;
}

bool GMimeFileText(const std::filesystem::path& path) {
  GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, nullptr);
  if (stream == nullptr) return false;
  bool withText = false;
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  if (message != nullptr) {
    if (GMimeTextPart* part = ChooseTextPart(g_mime_message_get_mime_part(message))) {
      char* text = g_mime_text_part_get_text(part);
      withText = text != nullptr && text[0] != '\0';
      benchmark::DoNotOptimize(text);
      g_free(text);
    }
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return withText;
}

void BM_GMimeText(benchmark::State& state) {
  const MailFolder& folder = Folder();
  std::int64_t withText = 0;
  for (auto _ : state) {
    withText = 0;
    for (const auto& path : folder.files) {
      withText += GMimeFileText(path);
    }
  }
  state.SetBytesProcessed(state.iterations() * folder.bytes);
  state.counters["with_text"] = static_cast<double>(withText);
}
BENCHMARK(BM_GMimeText)->Unit(benchmark::kMillisecond);
#endif

// Prints as usual and keeps each benchmark's throughput for the ratio.
class ThroughputReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) throughput[run.benchmark_name()] = found->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> throughput;
};

// A received message of about the size: a plain and an HTML text in an
// alternative part, then a base64 attachment making up the rest.
std::filesystem::path WriteLargeMessage(const std::filesystem::path& folder, int megabytes) {
  const std::string text = "Hello,\r\nthe report for March is attached.\r\n";
  const std::string html = "<html><body><p>Hello,</p><p>the report for March is attached.</p></body></html>\r\n";
  std::string raw =
      "From: reports@example.test\r\nTo: client@example.test\r\nSubject: report\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n--outer\r\n"
      "Content-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n--inner\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
      text + "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html +
      "--inner--\r\n--outer\r\nContent-Type: application/octet-stream; name=\"report.bin\"\r\n"
      "Content-Disposition: attachment; filename=\"report.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  const std::size_t target = static_cast<std::size_t>(megabytes) * 1000000;
  std::uint32_t seed = 12345;
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (raw.size() + 78 < target) {
    for (int i = 0; i < 76; ++i) {
      seed = seed * 1664525 + 1013904223;
      raw += kAlphabet[seed >> 26];
    }
    raw += "\r\n";
  }
  raw += "--outer--\r\n";
  const auto path = folder / ("large_" + std::to_string(megabytes) + "mb.eml");
  std::ofstream(path, std::ios::binary) << raw;
  return path;
}

long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

// The resident memory one read takes above what the process held before it,
// in a child process: the free memory the runs before left in the heap is
// given back first, so that no reader borrows another's pages.
template <typename F>
long PeakKilobytes(F read) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKilobytes("VmRSS:");
    read();
    const long peak = StatusKilobytes("VmHWM:") - before;
    (void)!::write(channel[1], &peak, sizeof peak);
    ::_exit(0);
  }
  ::close(channel[1]);
  long peak = -1;
  if (child > 0) {
    (void)!::read(channel[0], &peak, sizeof peak);
    ::waitpid(child, nullptr, 0);
  }
  ::close(channel[0]);
  return peak;
}

// The best of three runs of a few reads each, in seconds per read.
template <typename F>
double SecondsPerRead(F read, int reads) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < reads; ++i) read();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / reads);
  }
  return best;
}

void ReportLargeMessages() {
  for (const int megabytes : {1, 4, 10}) {
    const auto path = WriteLargeMessage(Folder().root, megabytes);
    const auto ours = [&] { benchmark::DoNotOptimize(OurMailText(path)); };
    const int reads = std::max(2, 40 / megabytes);
    // Once each before measuring, so that the file is in the page cache for both.
    ours();
    const long ourPeak = PeakKilobytes(ours);
    const double ourSeconds = SecondsPerRead(ours, reads);
    const auto tree = [&] { benchmark::DoNotOptimize(PartTreeMailText(path)); };
    const long treePeak = PeakKilobytes(tree);
    const double treeSeconds = SecondsPerRead(tree, reads);
    std::printf("%2d MB message: part tree %.2f ms, peak %ld KiB; CMailMessage %.2f ms, peak %ld KiB", megabytes,
                treeSeconds * 1e3, treePeak, ourSeconds * 1e3, ourPeak);
#ifdef VELLAMORA_BENCH_GMIME
    const auto theirs = [&] { benchmark::DoNotOptimize(GMimeFileText(path)); };
    theirs();
    const long theirPeak = PeakKilobytes(theirs);
    const double theirSeconds = SecondsPerRead(theirs, reads);
    std::printf(
        "; GMime %.2f ms, peak %ld KiB; ratio to GMime: part tree %.2f time, %.2f memory; CMailMessage %.2f time, "
        "%.2f memory",
        theirSeconds * 1e3, theirPeak, treeSeconds / theirSeconds,
        static_cast<double>(treePeak) / std::max(1L, theirPeak), ourSeconds / theirSeconds,
        static_cast<double>(ourPeak) / std::max(1L, theirPeak));
#endif
    std::printf("\n");
    std::filesystem::remove(path);
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VELLAMORA_BENCH_GMIME
  g_mime_init();
#endif
  WriteMailFolder(Folder());
  std::printf("%d stored messages, %.2f MB\n", kMessageCount, static_cast<double>(Folder().bytes) / 1e6);
  benchmark::Initialize(&argc, argv);
  ThroughputReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto ours = reporter.throughput.find("BM_ReadMailText");
  const auto theirs = reporter.throughput.find("BM_GMimeText");
  const auto tree = reporter.throughput.find("BM_PartTreeText");
  if (tree != reporter.throughput.end() && theirs != reporter.throughput.end() && tree->second > 0)
    std::printf("part tree: time ratio to GMime %.2f\n", theirs->second / tree->second);
  if (ours != reporter.throughput.end()) std::printf("CMailMessage: %.1f MB/s\n", ours->second / 1e6);
  if (theirs != reporter.throughput.end()) std::printf("GMime 3:      %.1f MB/s\n", theirs->second / 1e6);
  if (ours != reporter.throughput.end() && theirs != reporter.throughput.end() && theirs->second > 0)
    std::printf("ratio CMailMessage / GMime: %.2f (throughput; time ratio %.2f)\n", ours->second / theirs->second,
                theirs->second / ours->second);
  ReportLargeMessages();

  std::filesystem::remove_all(Folder().root);
  benchmark::Shutdown();
#ifdef VELLAMORA_BENCH_GMIME
  g_mime_shutdown();
#endif
  return 0;
}

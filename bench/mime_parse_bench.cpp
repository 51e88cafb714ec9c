// Reading a folder of stored messages into the text each one shows, beside
// GMime reading the same files in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "message/CMailMessage.h"
#include "tests/message/MailCorpus.h"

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

void BM_ReadMailText(benchmark::State& state) {
  const MailFolder& folder = Folder();
  std::int64_t withText = 0;
  for (auto _ : state) {
    withText = 0;
    for (const auto& path : folder.files) {
      const auto text = ReadMailText(ReadFileBytes(path));
      withText += text.has_value() && !text->empty();
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(state.iterations() * folder.bytes);
  state.counters["with_text"] = static_cast<double>(withText);
}
BENCHMARK(BM_ReadMailText)->Unit(benchmark::kMillisecond);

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

void BM_GMimeText(benchmark::State& state) {
  const MailFolder& folder = Folder();
  std::int64_t withText = 0;
  for (auto _ : state) {
    withText = 0;
    for (const auto& path : folder.files) {
      GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, nullptr);
      if (stream == nullptr) continue;
      GMimeParser* parser = g_mime_parser_new_with_stream(stream);
      GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
      if (message != nullptr) {
        if (GMimeTextPart* part = ChooseTextPart(g_mime_message_get_mime_part(message))) {
          char* text = g_mime_text_part_get_text(part);
          withText += text != nullptr && text[0] != '\0';
          benchmark::DoNotOptimize(text);
          g_free(text);
        }
        g_object_unref(message);
      }
      g_object_unref(parser);
      g_object_unref(stream);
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
  if (ours != reporter.throughput.end())
    std::printf("CMailMessage: %.1f MB/s\n", ours->second / 1e6);
  if (theirs != reporter.throughput.end()) std::printf("GMime 3:      %.1f MB/s\n", theirs->second / 1e6);
  if (ours != reporter.throughput.end() && theirs != reporter.throughput.end() && theirs->second > 0)
    std::printf("ratio CMailMessage / GMime: %.2f\n", ours->second / theirs->second);

  std::filesystem::remove_all(Folder().root);
  benchmark::Shutdown();
#ifdef VELLAMORA_BENCH_GMIME
  g_mime_shutdown();
#endif
  return 0;
}

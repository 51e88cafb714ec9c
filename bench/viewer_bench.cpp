// The file viewer on a 2 GB text file it makes itself: one screen laid out at
// 100 places spread over the file, beside dd reading the same 100 windows of
// bytes in the same run. Prints both times, their ratio and the memory the
// viewer's side added (flat: one window, whatever the file's size).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editors/CDataHandler.h"

// Times laying out screens through CAsciiHandler over a MappedFileWindow against a dd process per
// place, and reports the medians. main writes the file first, then calls ViewerSeconds and
// DdSeconds in turn; both take their offsets from Places, so they visit the same parts of the file
// in the same order. NullCanvas stands in for the screen and folds what it is given into a
// checksum. The resident peak is read after the file is made and again after the last round, so
// the writing is not counted as the viewer's.
extern char** environ;

namespace {

// The LL makes the shift 64-bit: 2 << 30 is 2147483648, one more than a 32-bit int holds.
constexpr std::int64_t kFileSize = 2LL << 30;
constexpr int kPlaces = 100;
constexpr int kScreenRows = 50;
constexpr int kRounds = 3;

// Every character is 8 wide and every row 16 high, in measuring and drawing alike, so no font work
// enters the time. The height of 50 * 16 = 800 gives 50 rows only while ViewerSeconds sets the
// same line height of 16.
class NullCanvas : public vellamora::ViewerCanvas {
 public:
  std::int64_t drawn = 0;
  std::int32_t ClientHeight() override { return kScreenRows * 16; }
  void SetScrollRanges(std::int32_t, std::int32_t) override {}
  void SetVerticalThumb(std::int32_t) override {}
  std::int32_t TextWidth(const wchar_t*, std::int32_t count, bool) override { return count * 8; }
  std::int32_t DrawText(std::int32_t, std::int32_t, const wchar_t* text, std::int32_t count, vellamora::ColorRef,
                        vellamora::ColorRef, bool, std::int32_t) override {
    // Reading text[0] touches the text itself; the count guard keeps an empty run from being read.
    drawn += count + (count > 0 ? text[0] : 0);
    return count * 8;
  }
};

void MakeTextFile(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::string block;
  char line[96];
  // Whole lines are added until the block reaches 1 MiB, so it ends just past that, on a line end.
  // A line is at most 68 characters here, within the 96 of the buffer.
  for (int i = 0; block.size() < (1 << 20); ++i) {
    const int n = std::snprintf(line, sizeof line, "%08d;name %d;mail%d@example.test;some more text of the row\r\n", i,
                                i % 977, i);
    block.append(line, static_cast<std::size_t>(n));
  }
  // The block repeats, and the last write is cut to what remains, so the file is exactly kFileSize
  // bytes and may end inside a line.
  for (std::int64_t written = 0; written < kFileSize; written += static_cast<std::int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(block.size(), kFileSize - written)));
}

// On Linux ru_maxrss is in KiB and is a high-water mark that never falls. RUSAGE_SELF leaves the
// dd children out.
long MaxResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::vector<std::int64_t> Places() {
  std::vector<std::int64_t> places;
  // Steps of 21474836 bytes: the first place is 12345, the last 2126021109, over 21 million bytes
  // before the end.
  for (int i = 0; i < kPlaces; ++i) places.push_back(kFileSize / kPlaces * i + 12345);
  return places;
}

// Opening the file is inside the timing; -1 means it could not be opened, and the checksum is then
// left as it was.
double ViewerSeconds(const std::filesystem::path& path, std::int64_t* checksum) {
  vellamora::MappedFileWindow window;
  NullCanvas canvas;
  const auto start = std::chrono::steady_clock::now();
  if (!window.Open(path.string())) return -1;
  vellamora::CAsciiHandler handler(canvas, window);
  handler.SetLineHeight(16);
  for (const std::int64_t place : Places()) {
    handler.GoToPosition(place);
    handler.Draw(0);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *checksum = canvas.drawn;
  return seconds;
}

double DdSeconds(const std::filesystem::path& path, std::uint32_t windowSize) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::int64_t place : Places()) {
    // Rounded down to a multiple of 65536: place 12345 gives 0, place 21487181 gives 21430272.
    const std::int64_t offset = place - place % 65536;
    // skip_bytes makes dd take skip as a byte offset; without it the number would count blocks of
    // bs bytes.
    std::vector<std::string> args = {"dd",
                                     "if=" + path.string(),
                                     "of=/dev/null",
                                     "bs=" + std::to_string(windowSize),
                                     "count=1",
                                     "skip=" + std::to_string(offset),
                                     "iflag=skip_bytes",
                                     "status=none"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "dd", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Waiting here runs one dd at a time and puts each process's start and end into the measured
    // time.
    waitpid(pid, &status, 0);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const auto path = std::filesystem::temp_directory_path() / ("viewer_bench_" + std::to_string(::getpid()) + ".txt");
  std::printf("making a text file of %lld bytes...\n", static_cast<long long>(kFileSize));
  MakeTextFile(path);
  const std::uint32_t windowSize = vellamora::MappedFileWindow().WindowSize();
  const long before = MaxResidentKiB();
  std::vector<double> viewer, dd;
  std::int64_t checksum = 0;
  // Alternating, so that both meet the same page cache; the first round warms it.
  for (int round = 0; round <= kRounds; ++round) {
    const double v = ViewerSeconds(path, &checksum);
    const double d = DdSeconds(path, windowSize);
    if (round == 0) continue;
    viewer.push_back(v);
    dd.push_back(d);
  }
  const long after = MaxResidentKiB();
  std::filesystem::remove(path);
  std::sort(viewer.begin(), viewer.end());
  std::sort(dd.begin(), dd.end());
  // With three kept rounds this is index 1: times of 0.3, 0.4 and 0.9 give 0.4, so one slow round
  // does not move the result.
  const double v = viewer[viewer.size() / 2];
  const double d = dd[dd.size() / 2];
  std::printf("viewer: %d screens of %d rows laid out in %.4f s (median of %d; checksum %lld)\n", kPlaces, kScreenRows,
              v, kRounds, static_cast<long long>(checksum));
  std::printf("dd:     %d windows of %u bytes read in %.4f s (median of %d)\n", kPlaces, windowSize, d, kRounds);
  std::printf("ratio viewer/dd: %.3f (goal: at most 3)\n", d > 0 ? v / d : 0.0);
  std::printf("memory: peak resident grew by %ld KiB while viewing a file of %lld KiB\n", after - before,
              static_cast<long long>(kFileSize / 1024));
  return 0;
}

// What a project file may unpack: a cabinet of a few megabytes can declare
// gigabytes of zeros. Such a file is refused from its headers, before
// anything is unpacked, with a reason; a large file within the limits is
// unpacked and packed again without being held whole in memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/ProjectHost.h"
#include "support/ChildProcess.h"
#include "support/ProcessMemory.h"
#include "support/SampleRecords.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;
using cabinet::kProjectUnpackLimits;

constexpr std::uint64_t kBlock = 32768;
constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;


void Put16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The first data block (its header, checksum included, and its MSZIP bytes)
// of a cabinet that libgcab makes from entries filling exactly one block.
std::string FirstDataBlock(const std::vector<cabinet::Entry>& entries) {
  std::string cabinet;
  const auto failure = cabinet::BuildCabinet(entries, cabinet);
  EXPECT_FALSE(failure) << WideToUtf8(failure->message);
  const std::size_t dataAt = Get32(cabinet, 36);  // the only folder's first block
  const std::size_t compressed =
      static_cast<unsigned char>(cabinet[dataAt + 4]) | static_cast<unsigned char>(cabinet[dataAt + 5]) << 8;
  return cabinet.substr(dataAt, 8 + compressed);
}

struct DeclaredEntry {
  std::string name;
  std::uint64_t offset;
  std::uint64_t size;
};

// A cabinet of one MSZIP folder as a hostile sender makes it: the project
// document in the first block, then zeroBlocks blocks of 32 KB of zeros that
// all carry the same few compressed bytes, and file entries declared at will
// over that data. Each block decompresses on its own, so every other cabinet
// reader reads it too.
std::string CabinetOfZeros(const std::string& document, std::uint32_t zeroBlocks,
                           const std::vector<DeclaredEntry>& entries) {
  const std::string first =
      FirstDataBlock({{"document.xml", document}, {"pad", std::string(kBlock - document.size(), '\0')}});
  const std::string zeros = FirstDataBlock({{"zeros", std::string(kBlock, '\0')}});
  std::vector<DeclaredEntry> all = {{"document.xml", 0, document.size()}};
  all.insert(all.end(), entries.begin(), entries.end());
  std::string files;
  for (const DeclaredEntry& entry : all) {
    std::string record(16, '\0');
    Put32(record, 0, static_cast<std::uint32_t>(entry.size));
    Put32(record, 4, static_cast<std::uint32_t>(entry.offset));
    Put16(record, 10, 0x5A21);  // 1 January 2025
    Put16(record, 14, 0x20);
    files += record + entry.name + '\0';
  }
  std::string cabinet(36 + 8, '\0');
  cabinet.replace(0, 4, "MSCF");
  Put32(cabinet, 16, 36 + 8);  // the file entries follow the one folder entry
  cabinet[24] = 3;
  cabinet[25] = 1;
  Put16(cabinet, 26, 1);
  Put16(cabinet, 28, static_cast<std::uint32_t>(all.size()));
  Put16(cabinet, 32, cabinet::kSetIdentifier);
  Put32(cabinet, 36, static_cast<std::uint32_t>(cabinet.size() + files.size()));
  Put16(cabinet, 40, 1 + zeroBlocks);
  Put16(cabinet, 42, 1);  // MSZIP
  cabinet += files + first;
  cabinet.reserve(cabinet.size() + zeros.size() * zeroBlocks);
  for (std::uint32_t i = 0; i < zeroBlocks; ++i) cabinet += zeros;
  Put32(cabinet, 8, static_cast<std::uint32_t>(cabinet.size()));
  return cabinet;
}

const char kDocument[] =
    "<?xml version='1.0'?><document version='1.0' app='Vellamora'><send><subject text='big'/></send></document>";

std::uint64_t FolderBytes(const fs::path& folder) {
  std::uint64_t bytes = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat status {};
    if (::lstat(it->path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
      bytes += static_cast<std::uint64_t>(status.st_blocks) * 512;  // what the disk really holds
  }
  return bytes;
}

class ProjectFileLimitsTest : public ::testing::Test {
 protected:
  fs::path Write(const char* name, const std::string& bytes) {
    const fs::path file = home.Root() / name;
    WriteFileBytes(file, bytes);
    return file;
  }

  TestHome home;
};

TEST_F(ProjectFileLimitsTest, AGigabyteOfZerosIsRefusedBeforeAnythingIsUnpacked) {
  const std::uint32_t blocks = (std::uint32_t{1} << 30) / kBlock;
  const fs::path file =
      Write("bomb.vdx", CabinetOfZeros(kDocument, blocks, {{"docs/zeros.bin", kBlock, blocks * kBlock}}));
  ASSERT_LT(fs::file_size(file), 2 * kMegabyte);
  // A real cabinet: another reader lists the gigabyte.
  const ProcessResult listed = RunProcess({"gcab", "-l", file.string()}, 20000);
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find("zeros.bin 1073741824"), std::string::npos) << listed.output;

  ResetPeakResident();
  const std::uint64_t before = ProcessStatusBytes("VmHWM");
  CProject project;
  EXPECT_EQ(project.OpenProject(WidePath(file)), 0);
  EXPECT_LT(ProcessStatusBytes("VmHWM") - before, 200 * kMegabyte);

  EXPECT_NE(project.ErrorText.find(L"docs/zeros.bin"), std::wstring::npos) << WideToUtf8(project.ErrorText);
  EXPECT_NE(project.ErrorText.find(L"1024 MB"), std::wstring::npos) << WideToUtf8(project.ErrorText);
  EXPECT_NE(project.ErrorText.find(L"256 MB"), std::wstring::npos) << WideToUtf8(project.ErrorText);
  EXPECT_EQ(project.OpenFailure, ProjectOpenFailure::kDamaged);
  EXPECT_EQ(home.Notifications().Count(), 0u) << "the Open command shows the one box";
  EXPECT_EQ(project.WorkFolderText, nullptr);
  EXPECT_LT(FolderBytes(home.TestPaths().TempRoot()), kMegabyte);  // nothing was written
}

// A project with a table of the given rows: a name and an address each.
void FillRecipients(CProject& project, int rows) {
  FillNumberedRecipients(project.Recipients, rows);
  project.TableChanged = 1;
}

// A project whose table needs more memory than there is (here: a table file
// of 56 MB, which the project holds as its bytes, its text and its cells, read
// by a child process whose address space may grow by 192 MB) is refused with
// why: the Open ends, not the program, and the project open before keeps its
// recipients, its file and the recent list, and nothing of the refused file
// stays on disk.
TEST_F(ProjectFileLimitsTest, AProjectWhoseTableMemoryCannotHoldIsRefusedAndTheOpenProjectKept) {
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers' heap stops the process on a request it cannot serve";
  const fs::path keptFile = home.Root() / "kept.vdx";
  {
    CProject kept;
    kept.Subject = L"Kept";
    FillRecipients(kept, 3);
    ASSERT_EQ(kept.SaveProject(WidePath(keptFile)), 1) << WideToUtf8(kept.ErrorText);
  }
  auto open = std::make_unique<CProject>();
  ASSERT_EQ(open->OpenProject(WidePath(keptFile)), 1) << WideToUtf8(open->ErrorText);
  const std::vector<std::wstring> recent = GetProjectHost().RecentProjects();
  const std::uint64_t keptFolderBytes = FolderBytes(home.TestPaths().TempRoot());

  // Both formats: a cabinet, and a legacy project whose table lies beside it.
  for (const char* name : {"large.vdx", "large.qlp"}) {
    SCOPED_TRACE(name);
    // Made in a process of its own, so that the memory the table took is not
    // this process's to use again.
    const fs::path largeFile = home.Root() / name;
    ASSERT_TRUE(RunForked(
        [&] {
          CProject large;
          large.Subject = L"Large";
          FillRecipients(large, 1000000);
          const bool saved = large.SaveProject(WidePath(largeFile)) == 1;
          std::fprintf(stderr, "%s\n", WideToUtf8(large.ErrorText).c_str());
          return saved;
        },
        120000));
    // The cabinet packs the table well, as the user's was packed (240 MB in a file of 2.8 MB).
    if (largeFile.extension() == ".vdx") EXPECT_LT(fs::file_size(largeFile), 20 * kMegabyte);

    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
          rlimit limit{};
          limit.rlim_cur = limit.rlim_max = ProcessStatusBytes("VmSize") + 192 * kMegabyte;
          ::setrlimit(RLIMIT_AS, &limit);
          // The Open command: a new project object takes the open one's place only when it opened.
          auto next = std::make_unique<CProject>();
          const int opened = next->OpenProject(WidePath(largeFile));
          if (opened == 1) open = std::move(next);
          std::fprintf(stderr, "%s\n", opened == 1 ? "opened" : WideToUtf8(next->ErrorText).c_str());
          const bool refused = opened == 0 && next->OpenFailure == ProjectOpenFailure::kNoMemory &&
                               next->ErrorText.find(WidePath(largeFile)) != std::wstring::npos;
          next.reset();
          const CTable& table = open->Recipients;
          const bool kept = open->Subject == L"Kept" && open->ProjectPath == WidePath(keptFile) &&
                            table.GetRowCount() == 3 && table.GetColumnCount() == 2 && table.GetCell(2, 1) &&
                            std::wstring(table.GetCell(2, 1)->text) == L"recipient1000002@example.org" &&
                            GetProjectHost().RecentProjects() == recent;
          const bool cleared = FolderBytes(home.TestPaths().TempRoot()) <= keptFolderBytes;
          std::fprintf(stderr, "refused %d, kept %d, cleared %d\n", refused, kept, cleared);
          std::_Exit(refused && kept && cleared && home.Notifications().Count() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "not enough memory to read the project");
  }
}

// Every entry below the limit for one entry, together above the total; and a
// single byte declared behind more than a gigabyte of data that would have
// to be decompressed to reach it.
TEST_F(ProjectFileLimitsTest, WhatTheFoldersWouldUnpackIsBoundedAsAWhole) {
  const std::uint64_t entry = 250 * kMegabyte;
  std::vector<DeclaredEntry> five;
  for (int i = 0; i < 5; ++i) five.push_back({"docs/part" + std::to_string(i), kBlock + i * entry, entry});
  const std::uint32_t far = static_cast<std::uint32_t>((1280 * kMegabyte) / kBlock);
  // Sizes in messages are rounded up to whole megabytes.
  const std::pair<const char*, std::string> cases[] = {
      {"1251 MB", CabinetOfZeros(kDocument, static_cast<std::uint32_t>(5 * entry / kBlock), five)},
      {"1281 MB", CabinetOfZeros(kDocument, far, {{"docs/last-byte", far * kBlock, 1}})},
  };
  for (const auto& [total, bytes] : cases) {
    const fs::path file = Write("large.vdx", bytes);
    EXPECT_LT(fs::file_size(file), 4 * kMegabyte) << total;
    CProject project;
    EXPECT_EQ(project.OpenProject(WidePath(file)), 0) << total;
    EXPECT_NE(project.ErrorText.find(Utf8ToWide(total)), std::wstring::npos) << WideToUtf8(project.ErrorText);
    EXPECT_NE(project.ErrorText.find(L"1024 MB"), std::wstring::npos) << WideToUtf8(project.ErrorText);
    EXPECT_LT(FolderBytes(home.TestPaths().TempRoot()), kMegabyte) << total;
  }
}

// The limits are exact, and entries that share data are damage whatever the limits.
TEST_F(ProjectFileLimitsTest, TheLimitsHoldToTheByte) {
  const cabinet::UnpackLimits limits{3 * kBlock, kBlock};
  const std::uint64_t start = kBlock;  // the zeros start after the document's block
  struct Case {
    const char* label;
    std::vector<DeclaredEntry> entries;
    const wchar_t* refusal;  // null when it unpacks
  };
  // The document counts too: its block is the first of the folder.
  const Case cases[] = {
      {"one entry at the entry limit", {{"a", start, kBlock}}, nullptr},
      {"one entry a byte over", {{"a", start, kBlock + 1}}, L"\"a\" would unpack to 32769 bytes"},
      {"the total reached exactly", {{"a", start, kBlock}, {"b", start + kBlock, kBlock}}, nullptr},
      {"a byte over the total",
       {{"a", start, kBlock}, {"b", start + kBlock, kBlock}, {"c", start + 2 * kBlock, 1}},
       L"would unpack to 98305 bytes"},
      {"a gap counts", {{"a", start + 2 * kBlock, 1}}, L"would unpack to 98305 bytes"},
      {"entries that share data", {{"a", start, 100}, {"b", start + 99, 100}}, L"damaged"},
      {"data beyond the blocks", {{"a", start + 3 * kBlock, 1}}, L"damaged"},
  };
  for (const Case& c : cases) {
    const fs::path file = Write("limits.cab", CabinetOfZeros("<document/>", 3, c.entries));
    const fs::path folder = home.Root() / "unpacked";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto failure = cabinet::ExtractCabinetFile(file, 1251, folder, nullptr, limits);
    const std::wstring error = failure ? failure->message : std::wstring();
    const bool unpacked = !failure;
    EXPECT_EQ(unpacked, c.refusal == nullptr) << c.label << ": " << WideToUtf8(error);
    if (c.refusal) {
      EXPECT_NE(error.find(c.refusal), std::wstring::npos) << c.label << ": " << WideToUtf8(error);
      EXPECT_TRUE(fs::is_empty(folder)) << c.label;
    } else {
      for (const DeclaredEntry& entry : c.entries)
        EXPECT_EQ(fs::file_size(folder / entry.name), entry.size) << c.label << " " << entry.name;
    }
  }
}

// A project with a large side file within the limits opens and saves with
// little memory: the side file is never held whole, let alone twice.
TEST_F(ProjectFileLimitsTest, ALargeSideFileIsUnpackedAndPackedAgainWithoutBeingHeldInMemory) {
  const std::uint64_t size = 40 * kMegabyte;
  const std::uint32_t blocks = static_cast<std::uint32_t>(size / kBlock);
  const fs::path file = Write("large.vdx", CabinetOfZeros(kDocument, blocks, {{"docs/large.bin", kBlock, size}}));

  ResetPeakResident();
  std::uint64_t before = ProcessStatusBytes("VmHWM");
  CProject project;
  ASSERT_EQ(project.OpenProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  if (!kUnderSanitizers) {
    EXPECT_LT(ProcessStatusBytes("VmHWM") - before, size / 4);
  }
  EXPECT_EQ(project.Subject, L"big");
  EXPECT_EQ(fs::file_size(fs::path(WideToUtf8(project.DocsFolder)) / "large.bin"), size);

  project.Subject = L"saved again";
  project.Saved = 0;
  const fs::path saved = home.Root() / "saved.vdx";
  ResetPeakResident();
  before = ProcessStatusBytes("VmHWM");
  ASSERT_EQ(project.SaveProject(WidePath(saved)), 1) << WideToUtf8(project.ErrorText);
  if (!kUnderSanitizers) {
    EXPECT_LT(ProcessStatusBytes("VmHWM") - before, size / 4);
  }

  const ProcessResult tested = RunProcess({"cabextract", "-t", saved.string()}, 60000);
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(WidePath(saved)), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_EQ(reopened.Subject, L"saved again");
  EXPECT_EQ(fs::file_size(fs::path(WideToUtf8(reopened.DocsFolder)) / "large.bin"), size);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A project this program saves always opens again: one that would not fit the
// limits is not saved, and the earlier file stays.
TEST_F(ProjectFileLimitsTest, AProjectBeyondTheLimitsIsNotSaved) {
  CProject project;
  project.Subject = L"first";
  const fs::path file = home.Root() / "kept.vdx";
  ASSERT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
  const std::string before = ReadFileBytes(file);
  const fs::path docs = WideToUtf8(project.DocsFolder);
  const std::pair<const char*, std::vector<std::uint64_t>> cases[] = {
      {"one file over", {kProjectUnpackLimits.entryBytes + 1}},
      {"all files over", {210 * kMegabyte, 210 * kMegabyte, 210 * kMegabyte, 210 * kMegabyte, 210 * kMegabyte}},
  };
  for (const auto& [label, sizes] : cases) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      std::ofstream(docs / ("big" + std::to_string(i)));  // sparse: no disk is used
      fs::resize_file(docs / ("big" + std::to_string(i)), sizes[i]);
    }
    project.Subject = L"second";
    project.Saved = 0;
    EXPECT_EQ(project.SaveProject(WidePath(file)), 0) << label;
    EXPECT_NE(project.ErrorText.find(L"cannot be saved"), std::wstring::npos) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(ReadFileBytes(file), before) << label;
    for (std::size_t i = 0; i < sizes.size(); ++i) fs::remove(docs / ("big" + std::to_string(i)));
  }
  project.Saved = 0;
  EXPECT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
}

}  // namespace
}  // namespace vellamora::test

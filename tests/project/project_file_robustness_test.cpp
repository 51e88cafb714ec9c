// Damaged and hostile project files: every one is opened or refused with a
// message, never a crash. Run under the sanitizers to catch what a plain run
// cannot see.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/CodePages.h"
#include "foundation/TextBuffers.h"
#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CTableCell.h"
#include "support/ChildProcess.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

namespace fs = std::filesystem;
using vellamora::test::ReadFileBytes;

using vellamora::test::WidePath;

wchar_t* NewText(const wchar_t* text) { return DuplicateTextW(text, static_cast<std::int32_t>(std::wcslen(text))); }

std::string PackedCabinet(const std::vector<cabinet::Entry>& entries) {
  std::string bytes;
  const auto failure = cabinet::BuildCabinet(entries, bytes);
  EXPECT_FALSE(failure) << WideToUtf8(failure->message);
  return bytes;
}

class ProjectFileRobustnessTest : public ::testing::Test {
 protected:
  // Opens the bytes as a project file: 1 or 0, and a refusal always says why
  // (to the Open command, which shows it).
  int Open(const std::string& bytes, const std::string& label) {
    const fs::path file = home.Root() / "received.vdx";
    WriteFileBytes(file, bytes);
    const std::size_t messagesBefore = home.Notifications().Count();
    CProject project;
    const int result = project.OpenProject(WidePath(file));
    if (result != 1) {
      EXPECT_FALSE(project.ErrorText.empty()) << label;
      EXPECT_NE(project.OpenFailure, ProjectOpenFailure::kNone) << label;
      EXPECT_EQ(home.Notifications().Count(), messagesBefore) << label << ": the Open command shows the one box";
    }
    return result;
  }

  // A saved project with a table, a message, passwords and a script.
  std::string SavedProject() {
    CProject project;
    CProjectSettings& s = *project.SettingsRecord;
    project.Subject = L"Тема";
    project.MessageText = L"Текст письма";
    project.Recipients.AddColumn(L"Имя");
    project.Recipients.AddColumn(L"Email");
    project.Recipients.AddRow(-1);
    project.Recipients.SetCellText(0, 0, NewText(L"Анна"));
    project.Recipients.SetCellText(0, 1, NewText(L"anna@example.org"));
    project.TableChanged = 1;
    s.SmtpPassword = L"smtp secret";
    s.Pop3Password = L"pop3 secret";
    s.MainScript = L"x = 1";
    const fs::path file = home.Root() / "saved.vdx";
    EXPECT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    return ReadFileBytes(file);
  }

  TestHome home;
};

TEST_F(ProjectFileRobustnessTest, MutatedCabinetsOpenOrAreRefused) {
  const std::string good = SavedProject();
  ASSERT_GT(good.size(), 200u);
  ASSERT_EQ(Open(good, "unchanged"), 1);
  // Truncations, and in the headers (cabinet, folder, file entries and the
  // first data block) each byte set to 0x00, 0xFF and flipped.
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{35}, std::size_t{36},
                             std::size_t{37}, std::size_t{44}, std::size_t{60}, std::size_t{100}, good.size() - 1})
    Open(good.substr(0, length), "truncated to " + std::to_string(length));
  const std::size_t headerEnd = std::min<std::size_t>(good.size(), 320);
  for (std::size_t at = 0; at < headerEnd; ++at) {
    const unsigned char flipped = static_cast<unsigned char>(good[at] ^ 0x80);
    for (const unsigned char value : {static_cast<unsigned char>(0x00), static_cast<unsigned char>(0xFF), flipped}) {
      std::string mutated = good;
      mutated[at] = static_cast<char>(value);
      Open(mutated, "byte " + std::to_string(at) + " set to " + std::to_string(value));
    }
  }
}

// The cabinet with each data block's checksum field given by the function of
// the block's number and its checksum. Cabinets without reserved areas.
std::string WithBlockChecksums(std::string cab, const std::function<std::uint32_t(int, std::uint32_t)>& change) {
  const auto read16 = [&cab](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(cab[at]) | static_cast<unsigned char>(cab[at + 1]) << 8);
  };
  const auto read32 = [&](std::size_t at) { return read16(at) | static_cast<std::uint32_t>(read16(at + 2)) << 16; };
  int number = 0;
  for (unsigned folder = 0; folder < read16(26); ++folder) {
    std::size_t block = read32(36 + 8 * folder);
    for (unsigned n = read16(36 + 8 * folder + 4); n > 0; --n, ++number) {
      const std::uint32_t checksum = change(number, read32(block));
      for (int i = 0; i < 4; ++i) cab[block + i] = static_cast<char>(checksum >> (8 * i));
      block += 8 + read16(block + 4);
    }
  }
  return cab;
}

// A data block whose checksum field is 0 has no checksum, as the format
// says and other readers (cabextract) take it: such a cabinet opens as the
// project it holds, from a file and from memory. A wrong checksum is still refused.
TEST_F(ProjectFileRobustnessTest, BlocksWithoutAChecksumAreReadAndWrongChecksumsRefused) {
  CProject saved;
  saved.Recipients.AddColumn(L"Name");
  saved.Recipients.AddColumn(L"EMail");
  // A message of several data blocks (each unpacks to at most 32 KB).
  for (int line = 0; saved.MessageText.size() < 120000; ++line)
    saved.MessageText += L"Строка " + std::to_wstring(line * 7919 % 10007) + L" of the autumn prices\r\n";
  const fs::path file = home.Root() / "blocks.vdx";
  ASSERT_EQ(saved.SaveProject(WidePath(file)), 1) << WideToUtf8(saved.ErrorText);
  const std::string good = ReadFileBytes(file);
  int blocks = 0;
  WithBlockChecksums(good, [&blocks](int, std::uint32_t checksum) {
    ++blocks;
    return checksum;
  });
  ASSERT_GE(blocks, 3);
  struct Case {
    const char* name;
    std::function<std::uint32_t(int, std::uint32_t)> change;
    bool opens;
  } cases[] = {
      {"no block has a checksum", [](int, std::uint32_t) { return 0u; }, true},
      {"the middle block has none", [](int n, std::uint32_t c) { return n == 1 ? 0u : c; }, true},
      {"a wrong checksum", [](int n, std::uint32_t c) { return n == 1 ? c ^ 1u : c; }, false},
      {"a wrong checksum beside none", [](int n, std::uint32_t c) { return n == 0   ? 0u
                                                                           : n == 1 ? c ^ 1u
                                                                                    : c; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = WithBlockChecksums(good, c.change);
    const fs::path changed = home.Root() / "changed.vdx";
    WriteFileBytes(changed, bytes);
    CProject project;
    EXPECT_EQ(project.OpenProject(WidePath(changed)), c.opens ? 1 : 0) << WideToUtf8(project.ErrorText);
    if (c.opens) {
      EXPECT_TRUE(project.MessageText == saved.MessageText) << "the message changed";
    }
    std::vector<cabinet::Entry> entries;
    EXPECT_EQ(!cabinet::ParseCabinet(bytes, GetAnsiCodePage(), entries), c.opens);
    // The other reader agrees: a missing checksum is none, a wrong one is damage.
    const test::ProcessResult tested = test::RunProcess({"cabextract", "-t", changed.string()}, 20000);
    EXPECT_EQ(tested.exitCode == 0, c.opens) << tested.output;
  }
  // A cabinet made elsewhere with LZX, without checksums.
  const fs::path fixture = fs::path(VELLAMORA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "cab" / "lzx.cab";
  if (!fs::exists(fixture)) {
    if (std::getenv("CI")) ADD_FAILURE() << "cabinet test files not found in " << fixture.parent_path().string();
    return;
  }
  std::vector<cabinet::Entry> entries;
  const auto failure = cabinet::ParseCabinet(
      WithBlockChecksums(ReadFileBytes(fixture), [](int, std::uint32_t) { return 0u; }), GetAnsiCodePage(), entries);
  ASSERT_FALSE(failure) << WideToUtf8(failure->message);
  ASSERT_EQ(entries.size(), 4u);
}

// The main script is kept twice, in docs/mainscript.txt and docs/script.sd:
// a cabinet that lacks one of them opens with the script of the other, and
// without a box; one that lacks every file its document names for the
// script is refused, naming the part, and nothing is shown but the Open
// command's one box.
TEST_F(ProjectFileRobustnessTest, AProjectThatLacksItsScriptIsRefusedNamingThePart) {
  const std::string good = SavedProject();
  std::vector<cabinet::Entry> entries;
  ASSERT_FALSE(cabinet::ParseCabinet(good, GetAnsiCodePage(), entries));
  const auto without = [&entries](const std::vector<std::string>& gone) {
    std::vector<cabinet::Entry> kept;
    for (const auto& entry : entries)
      if (std::find(gone.begin(), gone.end(), entry.name) == gone.end()) kept.push_back(entry);
    EXPECT_EQ(kept.size() + gone.size(), entries.size());
    return PackedCabinet(kept);
  };
  std::string scriptOnlyInMainScriptTxt;
  ASSERT_FALSE(cabinet::BuildCabinet(
      {{"document.xml",
        "<document version='1'><send><options><option id='MainScript' text='1'/></options></send></document>"}},
      scriptOnlyInMainScriptTxt));
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring part;  // empty: it opens
  } cases[] = {
      {"without script.sd", without({"docs/script.sd"}), L""},
      {"without mainscript.txt", without({"docs/mainscript.txt"}), L""},
      {"without either", without({"docs/script.sd", "docs/mainscript.txt"}), L"docs/script.sd"},
      {"an earlier writer's document without mainscript.txt", scriptOnlyInMainScriptTxt, L"docs/mainscript.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = home.Root() / "script.vdx";
    WriteFileBytes(file, c.bytes);
    const std::size_t boxes = home.Notifications().Count();
    CProject project;
    const int opened = project.OpenProject(WidePath(file));
    EXPECT_EQ(home.Notifications().Count(), boxes) << "a box of its own, before the Open command's";
    if (c.part.empty()) {
      EXPECT_EQ(opened, 1) << WideToUtf8(project.ErrorText);
      EXPECT_EQ(project.SettingsRecord->MainScript, L"x = 1");
      continue;
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(project.OpenFailure, ProjectOpenFailure::kPartMissing);
    EXPECT_EQ(project.MissingPart, c.part);
    EXPECT_NE(project.ErrorText.find(c.part), std::wstring::npos) << WideToUtf8(project.ErrorText);
  }
}

TEST_F(ProjectFileRobustnessTest, HostileDocumentsOpenOrAreRefused) {
  std::string deep, closing;
  for (int i = 0; i < 100000; ++i) {
    deep += "<send>";
    closing += "</send>";
  }
  const std::string huge = "99999999999999999999999999999999";
  const std::string numbers =
      // clang-format off
      "<document version='1.0' app='Vellamora'><send><table file='table.lst' sepparator=''/>"
      "<message file='message.txt' type='" + huge + "'/><options>"
      "<option id='SMTP' text='x' port='-" + huge + "'/><option id='SendEncode' intvalue='" + huge + "'/>"
      "<option id='CryptoTimeBuffering' text='1e999'/><option id='UseLogin' text='-1e999'/>"
      "<multisend><option id='Count' intvalue='-" + huge + "'/><option id='Time' intvalue='nan'/></multisend>"
      "</options></send><receive><option id='Server' port='" + huge + "'/>"
      "<createfiles><rules><rule><option usinglines='" + huge + "'/><compoundrules findaction='-1'>"
      "<rule findcond='" + huge + "' findtypefield='-" + huge + "'/></compoundrules></rule></rules></createfiles>"
      "</receive><data><option id='spkey' text='XYZ'/><option id='buftime' text='inf'/>"
      "<option id='spkey' text='ABC'/></data></document>";
  // clang-format on
  struct Case {
    const char* label;
    std::vector<cabinet::Entry> entries;
    int opens;
  };
  const Case cases[] = {
      {"empty document", {{"document.xml", ""}}, 0},
      {"binary document", {{"document.xml", std::string("\0\xFF\xFE\x01<\0d", 7)}}, 0},
      {"deeply nested", {{"document.xml", "<document version='1'>" + deep}}, 0},
      {"deeply nested, closed", {{"document.xml", "<document>" + deep + closing + "</document>"}}, 1},
      {"huge and odd numbers",
       {{"document.xml", numbers}, {"docs/table.lst", "\"a\";\"b\"\r\n\"1\\99999\";\\"}, {"docs/message.txt", ""}},
       1},
      {"document is a folder", {{"document.xml/x", "x"}, {"document.xml", "<document/>"}}, 0},
      {"empty side files",
       {{"document.xml",
         "<document version='1'><send><table file='table.lst'/><message file='message.txt'/></send>"
         "<script file='script.sd'/></document>"},
        {"docs/table.lst", ""},
        {"docs/message.txt", ""},
        {"docs/script.sd", ""},
        {"docs/password.ps", ""},
        {"docs/passwordPOP3.ps", "1"}},
       1},
      // Names longer than a file name may be: a message so named is lacking (and
      // opens empty), a script so named is refused as lacking.
      {"a message name too long for the system",
       {{"document.xml",
         "<document version='1'><send><message file='message." + std::string(300, 'x') + ".txt'/></send></document>"}},
       1},
      {"a script name too long for the system",
       {{"document.xml", "<document version='1'><script file='script." + std::string(300, 'x') + ".txt'/></document>"}},
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(Open(PackedCabinet(c.entries), c.label), c.opens) << c.label;

  // Two entries of the same name (the cabinet writer refuses to make one, so the second is renamed in place).
  std::string twice = PackedCabinet({{"document.xml", "<document version='1'/>"},
                                     {"document.xmZ", "<document version='1'><script file='../x'/></document>"}});
  twice.replace(twice.find("document.xmZ"), 12, "document.xml");
  EXPECT_EQ(Open(twice, "twice the same name"), 0);  // the one unpacked last is checked too
}

// The file entry of the named entry, copied under new names of the same
// length: every copy declares the same data of the folder again.
std::string WithCopiesOfEntry(std::string cabinet, const std::string& name, int copies) {
  const auto u16 = [&cabinet](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(cabinet[at]) | static_cast<unsigned char>(cabinet[at + 1])
                                                                               << 8);
  };
  const auto put32 = [&cabinet](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) cabinet[at + i] = static_cast<char>(value >> (8 * i));
  };
  const std::size_t nameAt = cabinet.find(name + '\0');
  const std::string entry = cabinet.substr(nameAt - 16, 16 + name.size() + 1);
  std::string added;
  for (int i = 0; i < copies; ++i) {
    std::string copy = entry;
    copy[16] = static_cast<char>('A' + i);
    added += copy;
  }
  cabinet.insert(nameAt + name.size() + 1, added);
  put32(8, static_cast<std::uint32_t>(cabinet.size()));
  const unsigned files = u16(28) + static_cast<unsigned>(copies);
  cabinet[28] = static_cast<char>(files & 0xFF);
  cabinet[29] = static_cast<char>(files >> 8);
  const std::uint32_t dataStart = u16(36) | u16(38) << 16;  // the only folder's data
  put32(36, dataStart + static_cast<std::uint32_t>(added.size()));
  return cabinet;
}

TEST_F(ProjectFileRobustnessTest, EntriesThatShareTheirDataAreRefused) {
  const std::string zeros(4 << 20, '\0');
  const std::string sound = PackedCabinet({{"document.xml", "<document version='1'/>"}, {"docs/zeros.bin", zeros}});
  std::vector<cabinet::Entry> entries;
  const auto soundFailure = cabinet::ParseCabinet(sound, GetAnsiCodePage(), entries);
  ASSERT_FALSE(soundFailure) << WideToUtf8(soundFailure->message);
  // Ten small copies would unpack to ten times the data; many thousand to more than any memory.
  const std::string shared = WithCopiesOfEntry(sound, "docs\\zeros.bin", 10);
  EXPECT_LT(shared.size(), sound.size() + 1000);
  const auto sharedFailure = cabinet::ParseCabinet(shared, GetAnsiCodePage(), entries);
  EXPECT_TRUE(sharedFailure) << entries.size() << " entries unpacked";
  const std::wstring error = sharedFailure ? sharedFailure->message : std::wstring();
  EXPECT_NE(error.find(L"damaged"), std::wstring::npos) << WideToUtf8(error);
  EXPECT_EQ(Open(shared, "shared data"), 0);
}

// The cabinet with the reserved areas signing tools add: 20 bytes in the
// header and 4 in each folder entry.
std::string WithReservedAreas(const std::string& cabinet) {
  std::string reserve = std::string("\x14\x00\x04\x00", 4) + std::string(20, '\0');
  std::string result =
      cabinet.substr(0, 36) + reserve + cabinet.substr(36, 8) + "\xAA\xAA\xAA\xAA" + cabinet.substr(44);
  const std::uint32_t shift = static_cast<std::uint32_t>(reserve.size() + 4);
  const auto add32 = [&result](std::size_t at, std::uint32_t value) {
    std::uint32_t old = 0;
    for (int i = 0; i < 4; ++i)
      old |= static_cast<std::uint32_t>(static_cast<unsigned char>(result[at + i])) << (8 * i);
    for (int i = 0; i < 4; ++i) result[at + i] = static_cast<char>((old + value) >> (8 * i));
  };
  add32(16, shift);                   // where the file entries start
  add32(36 + reserve.size(), shift);  // where the folder's data starts
  add32(8, shift);                    // the cabinet's size
  result[30] = static_cast<char>(result[30] | 0x04);
  return result;
}

TEST_F(ProjectFileRobustnessTest, ReservedAreasAreStillRead) {
  const std::string reserved =
      WithReservedAreas(PackedCabinet({{"document.xml", "<document version='1'/>"}, {"docs/a.txt", "hello"}}));
  std::vector<cabinet::Entry> entries;
  const auto failure = cabinet::ParseCabinet(reserved, GetAnsiCodePage(), entries);
  ASSERT_FALSE(failure) << WideToUtf8(failure->message);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].bytes, "hello");
}

// A project that opens can be saved again, and what was saved opens: no
// entry takes the place of a file or folder the project writes into its work
// folder. Entries in the way are refused at open; others are kept or passed over.
TEST_F(ProjectFileRobustnessTest, WhatOpensCanBeSavedAgain) {
  const char* document = "<document version='1'><send><message file='message.txt' type='0'/></send></document>";
  struct Case {
    const char* label;
    std::vector<cabinet::Entry> entries;
    bool opens;
  };
  const Case cases[] = {
      {"docs is a file", {{"document.xml", document}, {"docs", "x"}}, false},
      {"db.xml is a folder", {{"document.xml", document}, {"db.xml/x", "x"}}, false},
      {"message is a folder", {{"document.xml", document}, {"docs/message.txt/x", "x"}}, false},
      {"password is a folder", {{"document.xml", document}, {"docs/password.ps/x", "x"}}, false},
      {"script is a folder", {{"document.xml", document}, {"docs/script.sd/x", "x"}}, false},
      {"table is a folder", {{"document.xml", document}, {"docs/table.lst/x", "x"}}, false},
      {"the received-mail folder is a file",
       {{"document.xml", document}, {"docs/message.txt", ""}, {"docs/Mail.In", "x"}},
       true},
      {"a folder of pictures",
       {{"document.xml", document}, {"docs/message.txt", ""}, {"docs/pictures/a.gif", "GIF89a"}},
       true},
      {"a file the project does not know",
       {{"document.xml", document}, {"docs/message.txt", ""}, {"notes.txt", "x"}},
       true},
      {"the message file itself", {{"document.xml", document}, {"docs/message.txt", "hello"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = home.Root() / "odd.vdx";
    WriteFileBytes(file, PackedCabinet(c.entries));
    CProject project;
    const int opened = project.OpenProject(WidePath(file));
    EXPECT_EQ(opened, c.opens ? 1 : 0) << WideToUtf8(project.ErrorText);
    if (opened != 1) {
      EXPECT_FALSE(project.ErrorText.empty());
      continue;
    }
    project.MessageText = L"edited";
    project.SettingsRecord->SmtpPassword = L"secret";
    project.SettingsRecord->MainScript = L"x = 1";
    const fs::path edited = home.Root() / "edited.vdx";
    ASSERT_EQ(project.SaveProject(WidePath(edited)), 1) << WideToUtf8(project.ErrorText);
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(WidePath(edited)), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(reopened.MessageText, L"edited");
    EXPECT_EQ(reopened.SettingsRecord->SmtpPassword, L"secret");
    EXPECT_EQ(reopened.SettingsRecord->MainScript, L"x = 1");
  }
}

// Every version opens; one beyond every number is the largest number, not
// whatever an unchecked conversion would make of it.
TEST_F(ProjectFileRobustnessTest, VersionsBeyondEveryNumberAreTheLargest) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"2", 2},
      {"1e10", 2147483647},
      {"3000000000", 2147483647},
      {"99999999999999999999", 2147483647},
      {"1e999", 2147483647},
      {"inf", 2147483647},
      {"-1e999", -2147483647 - 1},
      {"nan", 0},
  };
  for (const auto& [version, expected] : cases) {
    const fs::path file = home.Root() / "received.vdx";
    WriteFileBytes(
        file, PackedCabinet({{"document.xml", std::string("<document version='") + version + "' app='Vellamora'/>"}}));
    CProject project;
    ASSERT_EQ(project.OpenProject(WidePath(file)), 1) << version << ": " << WideToUtf8(project.ErrorText);
    EXPECT_EQ(project.Version, expected) << version;
  }
}

}  // namespace

namespace {

// The cabinet with the offset of one entry moved (entries of a cabinet name
// where their data starts in their folder).
std::string WithEntryOffset(std::string cab, const std::string& name, std::uint32_t offset) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned char>(cab[at]) | static_cast<unsigned char>(cab[at + 1]) << 8;
  };
  std::size_t at = u16(16) | static_cast<std::size_t>(u16(18)) << 16;
  for (int n = u16(28); n > 0; --n) {
    const std::size_t end = cab.find('\0', at + 16);
    if (cab.compare(at + 16, end - at - 16, name) == 0) {
      for (int i = 0; i < 4; ++i) cab[at + 4 + i] = static_cast<char>(offset >> (8 * i));
      return cab;
    }
    at = end + 1;
  }
  ADD_FAILURE() << "no entry " << name;
  return cab;
}

// Everything this process holds from the heap, in bytes.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

}  // namespace

// An empty entry may say it starts anywhere in its folder, inside another
// entry's data too. Such a cabinet unpacks to what it holds, in memory and on
// disk, and unpacking it again and again takes no more memory each time: the
// cabinet library would lose its decompressor's state (the LZX window, zlib's
// state) every time it went back for such an entry.
TEST(CabinetUnpacking, AnEmptyEntryInsideAnotherOnesDataUnpacksAndLosesNoMemory) {
  TestHome home;
  std::vector<std::pair<std::string, std::string>> cabinets;  // label, bytes
  std::string zero(33000, '\0');
  for (std::size_t i = 0; i < zero.size(); i += 7) zero[i] = static_cast<char>('a' + i % 26);
  cabinets.emplace_back(
      "MSZIP",
      WithEntryOffset(PackedCabinet({{"zero", zero, 0}, {"empty", "", 0}, {"document.xml", "<d/>", 0}}), "empty", 100));
  const fs::path fixture = fs::path(VELLAMORA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "cab" / "lzx.cab";
  if (fs::exists(fixture))
    cabinets.emplace_back("LZX", WithEntryOffset(ReadFileBytes(fixture), "empty", 100));
  else if (std::getenv("CI"))
    ADD_FAILURE() << "cabinet test files not found in " << fixture.parent_path().string();

  for (const auto& [label, bytes] : cabinets) {
    SCOPED_TRACE(label);
    const fs::path file = home.Root() / (label + ".cab");
    WriteFileBytes(file, bytes);
    const auto unpack = [&](int round) {
      std::vector<cabinet::Entry> entries;
      const auto parseFailure = cabinet::ParseCabinet(bytes, GetAnsiCodePage(), entries);
      EXPECT_FALSE(parseFailure) << WideToUtf8(parseFailure->message);
      std::map<std::string, std::string> byName;
      for (auto& entry : entries) byName[entry.name] = std::move(entry.bytes);
      EXPECT_EQ(byName.count("empty"), 1u);
      EXPECT_EQ(byName["empty"], "");
      if (label == "MSZIP") EXPECT_EQ(byName["zero"], zero);
      const fs::path folder = home.Root() / (label + std::to_string(round));
      fs::create_directories(folder);
      const auto extractFailure = cabinet::ExtractCabinetFile(file, GetAnsiCodePage(), folder, nullptr);
      EXPECT_FALSE(extractFailure) << WideToUtf8(extractFailure->message);
      EXPECT_TRUE(fs::is_regular_file(folder / "empty"));
      EXPECT_EQ(fs::file_size(folder / "empty"), 0u);
      EXPECT_EQ(ReadFileBytes(folder / (label == "MSZIP" ? "zero" : "dir1/file1")).empty(), false);
      fs::remove_all(folder);
    };
    unpack(0);
    const std::size_t before = HeapInUse();
    for (int round = 1; round <= 30; ++round) unpack(round);
    // Thirty unpackings that each lost the state would hold megabytes by now.
    EXPECT_LT(HeapInUse(), before + (std::size_t{512} << 10)) << HeapInUse() - before << " bytes more";
  }
}

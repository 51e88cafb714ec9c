// The file commands without a window: Base64 encoding and decoding of whole
// files, byte for byte, and the help file that may be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Utf8.h"
#include "shell/Base64Files.h"
#include "shell/HelpFile.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR, LF and zero bytes as they are. A file that cannot be opened reads as an
// empty string, so the callers assert the command's result first.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces earlier content; the temporary stream closes at the end of the statement, so the bytes
// are on disk before the next call reads them.
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

TEST(Base64Files, EncodingAndDecodingGiveTheSameBytesBack) {
  TestHome home;
  std::string all;
  // The counter is an int because an unsigned char would wrap before 256 and never end the loop.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  struct Case {
    std::string bytes;
    std::string encoded;
  } cases[] = {
      {"abcde", "YWJjZGU="},
      {"", ""},  // an empty file is a file too
      {"ab", "YWI="},
      {all, ""},
  };
  const fs::path source = home.Root() / "source.bin", encoded = home.Root() / "encoded.txt",
                 decoded = home.Root() / "decoded.bin";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    Write(source, c.bytes);
    ASSERT_EQ(EncodeFileToBase64(source, encoded), Base64FileResult::Done);
    const std::string text = Read(encoded);
    // An empty expected text beside non-empty bytes means only the round trip is checked, as for
    // the 256-byte case; for the empty file it is the real expectation.
    if (!c.encoded.empty() || c.bytes.empty()) {
      EXPECT_EQ(text, c.encoded);
    }
    // The 256 bytes encode to 344 characters, long enough to show that the output is not wrapped.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    ASSERT_EQ(DecodeFileFromBase64(encoded, decoded), Base64FileResult::Done);
    EXPECT_EQ(Read(decoded), c.bytes);
  }
}

TEST(Base64Files, WrappedTextDecodesAndTextThatIsNoBase64WritesNothing) {
  TestHome home;
  const fs::path source = home.Root() / "in.b64", target = home.Root() / "out.bin";
  // The breaks and the space fall between and around the groups "Hello,", " world" and "!".
  Write(source, "SGVsbG8s\r\nIHdvcmxk\n IQ==\r\n");
  ASSERT_EQ(DecodeFileFromBase64(source, target), Base64FileResult::Done);
  EXPECT_EQ(Read(target), "Hello, world!");
  // In turn: a character outside the alphabet, data after padding, a lone fifth character holding
  // only 6 bits, and one "=" too many.
  for (const char* bad : {"SGVs*G8=", "SGVsbG8=QQ==", "SGVsb", "QQ==="}) {
    SCOPED_TRACE(bad);
    // Clears the output of the successful decode above, so the existence check speaks for this
    // input alone.
    fs::remove(target);
    Write(source, bad);
    EXPECT_EQ(DecodeFileFromBase64(source, target), Base64FileResult::NotBase64);
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_EQ(DecodeFileFromBase64(home.Root() / "missing", target), Base64FileResult::SourceUnreadable);
  EXPECT_EQ(EncodeFileToBase64(home.Root() / "missing", target), Base64FileResult::SourceUnreadable);
  // The source is readable here, so only the missing parent folders of the target can cause the
  // failure.
  Write(source, "QQ==");
  EXPECT_EQ(EncodeFileToBase64(source, home.Root() / "no" / "such" / "folder"), Base64FileResult::TargetUnwritable);
}

TEST(HelpFile, OnlyAFileInsideTheProgramFolderIsOpened) {
  TestHome home;
  const fs::path program = home.Root() / "program";
  fs::create_directories(program / "Help");
  Write(program / "Help" / "help.html", "<html></html>");
  Write(home.Root() / "outside.html", "x");
  // The link lies inside the folder but its target does not, so a comparison of unresolved paths
  // would accept it.
  fs::create_symlink(home.Root() / "outside.html", program / "Help" / "link.html");
  EXPECT_EQ(HelpFilePath(program, L"Help/help.html"), fs::weakly_canonical(program / "Help" / "help.html"));
  EXPECT_EQ(HelpFilePath(program, L"Help\\help.html"), fs::weakly_canonical(program / "Help" / "help.html"));
  // Both "outside.html" paths lead to an existing file, so they are refused for their location;
  // "Help" exists too, but is a folder.
  for (const wchar_t* refused : {L"", L"Help/missing.html", L"../outside.html", L"Help/../../outside.html",
                                 L"Help/link.html", L"Help", L"\" --option \"x"}) {
    EXPECT_FALSE(HelpFilePath(program, refused).has_value()) << WideToUtf8(refused);
  }
  // Joining an absolute path with operator/ drops the program folder, so this form needs its own
  // check.
  const std::wstring absolute(fs::path(home.Root() / "outside.html").wstring());
  EXPECT_FALSE(HelpFilePath(program, absolute).has_value());
}

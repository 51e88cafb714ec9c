// Opening a document with the desktop's opener: the text reaches the opener as
// one argument, exactly, and no shell ever sees it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/AssociatedProgram.h"
#include "support/Eventually.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {
// An opener that records how many arguments it got and the first one.
void InstallRecordingOpener(const fs::path& bin, const fs::path& record) {
  // The bin directory has to exist before the script is opened, since an ofstream doesn't create
  // parent directories.
  fs::create_directories(bin);
  const fs::path opener = bin / "xdg-open";
  // The script writes to a ".part" name and then renames it, so a record that exists is already
  // complete. Its printf adds no newline after the first argument, which lets the test compare
  // whole files.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > '" << record.string() << ".part'\nmv '"
                        << record.string() << ".part' '" << record.string() << "'\n";
  ::chmod(opener.c_str(), 0700);
}
}  // namespace

TEST(AssociatedProgram, HandsTheTextOverAsOneArgument) {
  TestHome home;
  const fs::path bin = home.Root() / "bin";
  const fs::path record = home.Root() / "record";
  InstallRecordingOpener(bin, record);
  // The fake opener's directory comes first so it wins the lookup; /usr/bin and /bin stay because
  // the script itself needs mv.
  ScopedEnvironment path("PATH", bin.string() + ":/usr/bin:/bin");
  const fs::path trap = home.Root() / "trap";
  const std::string texts[] = {
      home.Root().string() + "/a b; touch '" + trap.string() + "' $(touch " + trap.string() + ") `x`.txt",
      "https://example.invalid/?a=1&b=2|x",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Without this, the record of the previous text would end the wait at once and be compared
    // with the new text.
    fs::remove(record);
    ASSERT_TRUE(OpenWithAssociatedProgram(text));
    ASSERT_TRUE(Eventually([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadFileBytes(record), "1\n" + text);
  }
  // Had a shell evaluated the first text, one of its touch commands could have created this file.
  EXPECT_FALSE(fs::exists(trap));
}

TEST(AssociatedProgram, ReportsAMissingOpener) {
  TestHome home;
  fs::create_directories(home.Root() / "empty");
  ScopedEnvironment path("PATH", (home.Root() / "empty").string());
  EXPECT_FALSE(OpenWithAssociatedProgram("/tmp/x.txt"));
  EXPECT_FALSE(OpenWithAssociatedProgram(""));
}

TEST(AssociatedProgram, ColorRefsKeepRedInTheLowestByte) {
  EXPECT_EQ(MakeColorRef(255, 0, 0), 255u);
  EXPECT_EQ(MakeColorRef(0x12, 0x34, 0x56), 0x563412u);
  // Each component keeps its low 8 bits: 0x1FF gives 0xFF, and 0x100 gives 0 instead of spilling
  // over.
  EXPECT_EQ(MakeColorRef(0x1FF, 0, 0x100), 0xFFu);
}

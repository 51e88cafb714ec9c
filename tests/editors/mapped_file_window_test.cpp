// The file viewer's window over a file: placement of the window along files of
// every size, position arithmetic, and files that change while they are shown.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "editors/CMemMapFile2.h"
#include "editors/MappedFileWindow.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// Bytes step by 7 modulo 26 and shift by one more every 251 bytes, so a window mapped one
// granularity off shows up: byte 0 is 'a', while byte 65536 is (458752 + 261) % 26 = 9, 'j'.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

// Writes a few bytes at a position of a file, growing it sparsely.
void WriteAt(const fs::path& path, std::int64_t position, const std::string& bytes) {
  // There is no O_TRUNC, so repeated calls on one path add to the same file and earlier marks
  // stay.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), position), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The end handed to Contains is one past the last byte, so it has to count as inside even when it
// equals the window's end; the mark in the last six bytes of the sparse file relies on this.
// Returning a text instead of failing lets the caller's EXPECT_EQ report the mismatch.
std::string At(const MappedFileWindow& window, std::int64_t position, std::size_t count) {
  const std::uint8_t* p = window.PointerAt(position);
  if (p == nullptr || !window.Contains(position + static_cast<std::int64_t>(count))) return "<outside>";
  return std::string(reinterpret_cast<const char*>(p), count);
}

}  // namespace

TEST(MappedFileWindow, PlacesTheWindowAlongFilesOfEverySize) {
  TestHome home;
  struct Case {
    const char* name;
    std::int64_t size;
    std::int64_t moveTo;  // -1: MoveToEnd
    std::int64_t offset;
    std::uint32_t length;
  };
  // Offsets are multiples of 65536. MoveToEnd goes back half a window and aligns down: 1000000 -
  // 131072 = 868928, which gives 851968 and leaves 148032 bytes. Position 990000 would align to
  // 983040 with only 16960 bytes behind it, so the window starts one step earlier, at 917504.
  const Case cases[] = {
      {"one byte", 1, -1, 0, 1},
      {"smaller than the window, end maps from 0", 100000, -1, 0, 100000},
      {"exactly the window", 262144, 0, 0, 262144},
      {"exactly the window, end", 262144, -1, 131072, 131072},
      // Near the end of a large file the view keeps one granularity.
      {"near the end grows back", 1000000, 990000, 917504, 82496},
      {"middle", 1000000, 300000, 262144, 262144},
      {"end of a large file", 1000000, -1, 851968, 148032},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = home.Root() / "f.bin";
    const std::string bytes = Pattern(static_cast<std::size_t>(c.size));
    WriteFileBytes(path, bytes);
    MappedFileWindow window;
    ASSERT_TRUE(window.Open(path.string()));
    EXPECT_EQ(window.FileSize(), c.size);
    EXPECT_TRUE(c.moveTo < 0 ? window.MoveToEnd() : window.MoveTo(c.moveTo));
    EXPECT_EQ(window.Offset(), c.offset);
    EXPECT_EQ(window.Length(), c.length);
    EXPECT_EQ(window.Offset() % 65536, 0);
    EXPECT_LE(window.Offset() + window.Length(), window.FileSize());
    // Comparing the whole view with the file's bytes catches a window that reports the right
    // offset but maps another part.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(window.DataStart()), window.Length()),
              bytes.substr(static_cast<std::size_t>(c.offset), c.length));
    EXPECT_EQ(window.EndsAtFileEnd(), c.offset + c.length == c.size);
  }
}

TEST(MappedFileWindow, ConvertsBetweenAddressesAndPositions) {
  TestHome home;
  const fs::path path = home.Root() / "f.txt";
  WriteFileBytes(path, Pattern(700000));
  MappedFileWindow window;
  ASSERT_TRUE(window.Open(path.string()));
  ASSERT_TRUE(window.MoveTo(300000));
  // 300000 aligns down to 262144 and the window ends at 524288, so neither edge touches an edge of
  // the file. The nulls below therefore come from the window's bounds, not the file's.
  const std::int64_t offset = window.Offset();
  EXPECT_EQ(window.PointerAt(offset + window.Length()), window.DataEnd());
  EXPECT_EQ(window.PointerAt(offset - 1), nullptr);
  EXPECT_EQ(window.PointerAt(offset + window.Length() + 1), nullptr);
  EXPECT_EQ(window.PositionOf(window.DataEnd()), offset + window.Length());
  EXPECT_EQ(window.PositionOf(window.DataEnd() + 1), -1);
  EXPECT_EQ(window.PositionOf(window.PointerAt(offset + 17)), offset + 17);
  EXPECT_FALSE(window.StartsAtFileStart());
}

TEST(MappedFileWindow, AByteOrderMarkIsSkippedOnlyAtTheFileStart) {
  TestHome home;
  const fs::path path = home.Root() / "u.txt";
  WriteFileBytes(path, "\xFF\xFE" + Pattern(600000));
  MappedFileWindow window;
  ASSERT_TRUE(window.Open(path.string()));
  // The skip stays set across moves but counts only while the window begins at position 0; at
  // 400000 the view starts at 393216 and DataStart must be its very first byte.
  window.SetSkip(2);
  EXPECT_EQ(window.DataStart(), window.PointerAt(2));
  ASSERT_TRUE(window.MoveTo(400000));
  EXPECT_EQ(window.DataStart(), window.PointerAt(window.Offset()));
}

TEST(MappedFileWindow, RefusesWhatCannotBeShown) {
  TestHome home;
  WriteFileBytes(home.Root() / "empty", "");
  fs::create_directories(home.Root() / "folder");
  // Each name fails for its own reason: a mapping of length zero is invalid, "missing" is not
  // created, and a directory can be opened read-only on Linux, so a successful open() alone proves
  // nothing.
  for (const char* name : {"empty", "missing", "folder"}) {
    SCOPED_TRACE(name);
    MappedFileWindow window;
    EXPECT_FALSE(window.Open((home.Root() / name).string()));
    EXPECT_FALSE(window.IsOpen());
    EXPECT_TRUE(window.Path().empty());
    EXPECT_EQ(window.DataStart(), nullptr);
    EXPECT_FALSE(window.MoveTo(0));
  }
}

TEST(MappedFileWindow, ReachesEveryPartOfASparseFileOfSeveralGiB) {
  TestHome home;
  const fs::path path = home.Root() / "huge.log";
  const std::int64_t size = 5LL << 30;
  // The middle mark lies above 4 GiB: a position cut to 32 bits would land on 12345, inside a hole
  // that reads as zeros. The last digits of the positions make the labels differ: MARK0!, MARK1!
  // and MARK4!.
  const std::int64_t marks[] = {0, (1LL << 32) + 12345, size - 6};
  const auto label = [](std::int64_t mark) { return "MARK" + std::to_string(mark % 10) + "!"; };
  for (std::int64_t mark : marks) WriteAt(path, mark, label(mark));
  // A failed ASSERT in WriteAt leaves only that helper, so this check also stops the test when the
  // last mark was not written.
  ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(path)), size);
  MappedFileWindow window;
  ASSERT_TRUE(window.Open(path.string()));
  EXPECT_EQ(window.FileSize(), size);
  EXPECT_EQ(At(window, 0, 6), label(0));
  ASSERT_TRUE(window.MoveTo(marks[1]));
  EXPECT_EQ(At(window, marks[1], 6), label(marks[1]));
  ASSERT_TRUE(window.MoveToEnd());
  EXPECT_TRUE(window.EndsAtFileEnd());
  EXPECT_EQ(At(window, size - 6, 6), label(size - 6));
  // The size is a multiple of 65536, so aligning adds nothing to the half window.
  EXPECT_EQ(window.Length(), window.WindowSize() / 2);
}

TEST(MappedFileWindow, AFileThatShrinksWhileShownIsNeverReadPastItsEnd) {
  TestHome home;
  const fs::path path = home.Root() / "shrinking.log";
  const std::string bytes = Pattern(1000000);
  WriteFileBytes(path, bytes);
  MappedFileWindow window;
  ASSERT_TRUE(window.Open(path.string()));
  ASSERT_TRUE(window.MoveTo(700000));
  // Position 700000 is now far past the end, where touching a plain file mapping raises SIGBUS.
  // The old bytes are still expected, so the view must not depend on the file's current length.
  fs::resize_file(path, 100000);
  // What is already in the window stays readable.
  EXPECT_EQ(At(window, 700000, 10), bytes.substr(700000, 10));
  // A move past the new end fails and leaves an empty window, not a crash.
  EXPECT_FALSE(window.MoveTo(800000));
  EXPECT_EQ(window.DataStart(), nullptr);
  EXPECT_EQ(window.DataEnd(), nullptr);
  EXPECT_EQ(window.PointerAt(0), nullptr);
  // With an empty window both ends are null, so a bare range check would accept null as position
  // 0.
  EXPECT_EQ(window.PositionOf(nullptr), -1);
  // Moving back into what is left shows the file as it now is.
  ASSERT_TRUE(window.MoveTo(0));
  // The failed move did not close the file, and the size is taken anew rather than kept from Open.
  EXPECT_EQ(window.FileSize(), 100000);
  EXPECT_EQ(window.Length(), 100000u);
  EXPECT_TRUE(window.EndsAtFileEnd());
  ASSERT_TRUE(window.MoveToEnd());
  EXPECT_EQ(window.Offset() + window.Length(), 100000);
}

TEST(MappedFileWindow, AFileReplacedWhileShownKeepsShowingWhatWasOpened) {
  TestHome home;
  const fs::path path = home.Root() / "replaced.log";
  const std::string bytes = Pattern(600000);
  WriteFileBytes(path, bytes);
  MappedFileWindow window;
  ASSERT_TRUE(window.Open(path.string()));
  WriteFileBytes(home.Root() / "new.log", "short");
  // The rename gives the path to another file, while a descriptor already open keeps the old one.
  // Position 500000 exists only there, so MoveTo must work from the handle and not reopen by path.
  fs::rename(home.Root() / "new.log", path);
  ASSERT_TRUE(window.MoveTo(500000));
  EXPECT_EQ(At(window, 500000, 20), bytes.substr(500000, 20));
  // A new open shows the new file.
  ASSERT_TRUE(window.Open(path.string()));
  EXPECT_EQ(At(window, 0, 5), "short");
}

TEST(CMemMapFile2, MappingNamesHaveNoBackslashesAndAreUpperCase) {
  // Only backslashes become underscores; colons, dots and forward slashes stay.
  EXPECT_EQ(CMemMapFile2::MakeMappingName("C:\\Mail\\Check\\a.txt"), "C:_MAIL_CHECK_A.TXT");
  EXPECT_EQ(CMemMapFile2::MakeMappingName("/home/u/a.txt"), "/HOME/U/A.TXT");
}

TEST(CMemMapFile2, LocksOnlyAViewAndClosesTwiceHarmlessly) {
  TestHome home;
  const fs::path path = home.Root() / "f.txt";
  WriteFileBytes(path, Pattern(1000000));
  CMemMapFile2 file;
  EXPECT_EQ(file.Lock(), nullptr);
  EXPECT_FALSE(file.Unlock());
  // 200000 aligns down to 3 * 65536 = 196608, and 196608 + 262144 = 458752 is still inside the
  // file, so the full length remains.
  ASSERT_TRUE(file.Open(path.string(), 200000, 262144));
  // A first view asked at an offset is aligned down and cut at the file's end.
  EXPECT_EQ(file.ViewOffset(), 196608);
  EXPECT_EQ(file.ViewLength(), 262144u);
  EXPECT_NE(file.Lock(), nullptr);
  EXPECT_TRUE(file.IsLocked());
  EXPECT_TRUE(file.Unlock());
  // Locks do not nest here: one Unlock releases the view and a second has nothing to release.
  EXPECT_FALSE(file.Unlock());
  file.Close();
  // The handle must be reset to -1 by the first Close, since closing the same descriptor number
  // again could hit a file opened in between.
  file.Close();
  EXPECT_EQ(file.View(), nullptr);
  EXPECT_EQ(file.FileHandle(), -1);
  EXPECT_TRUE(file.MappingName().empty());
}

/*
 * Runs the file helpers on real files in a TestHome: whole reads and writes, path pieces, listing
 * and deleting by mask, moves, and new files that take only a free name. A failure is checked by
 * the helper's result, by what is left on the disk and, where the helper reports to the user, by
 * the boxes the home's notifier has recorded. Several helpers return arrays that the caller must
 * delete. Some tests change the state of the whole process, such as the file size limit, the
 * environment or the sync observer, and put it back before going on.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "support/ChildProcess.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::ReadFileBytes;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Takes ownership of an array made with new[], copies it into a string and deletes it on return.
// Null becomes "#", so a test can tell "no result" from an empty text.
template <typename Char>
std::basic_string<Char> TakeOrMarkNull(Char* text) {
  std::unique_ptr<Char[]> owned(text);
  return owned ? std::basic_string<Char>(owned.get()) : std::basic_string<Char>(1, Char('#'));  // '#': null
}

std::string Narrow(const fs::path& path) { return path.string(); }

// Expects a single box since the home was made, so it suits tests that cause one failure. The
// ASSERT leaves only this function; the calling test goes on.
void ExpectOneBox(TestHome& home, const std::wstring& text) {
  const auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, text);
  EXPECT_EQ(messages[0].caption, L"Error Opening file");
  EXPECT_EQ(messages[0].flags, kBoxOk | kIconError);
}

// Runs the write while the process may write no file longer than 4 bytes.
template <typename Write>
auto WithTinyFileLimit(Write write) {
  // By default a write past the limit ends the process with this signal. Ignored, the write fails
  // with an error instead, which is the path the helpers have to handle.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
  // soft limit again without special rights.
  rlimit small = saved;
  // The limit holds for every file the process writes, so it covers just the one call and is
  // lifted before any check runs.
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto result = write();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  return result;
}

constexpr uid_t kNobody = 65534;

// Runs the work in a child process, as the user 65534 when this process is
// the superuser, and gives the work's result (-1 when the child failed).
int AsUnprivilegedUser(const std::function<int()>& work) {
  // The child works on a copy of this process's memory. Nothing it records comes back except the
  // exit status, so the work has to do its own checks and return a code from 0 to 255.
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The groups go first and the user last: once the user id is given up, the process no longer
    // has the right to change its groups.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(13);
    ::_exit(work());
  }
  int status = 0;
  // A child that does not end in time is ended here, so a hanging write gives -1 and not a hanging
  // test.
  if (!vellamora::test::WaitFor(child, 30000, &status)) {
    vellamora::test::EndProcess(child, 1000);
    return -1;
  }
  // A child ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ReadWholeFile, GivesTheBytesAndTwoZeros) {
  TestHome home;
  const fs::path file = home.Root() / "ten.bin";
  // The length is given because the content has a zero inside. The literal is split after \0 since
  // an octal escape takes up to three digits: unsplit, \056 would be read as one character, a
  // point.
  WriteFileBytes(file, std::string("0123\0"
                                   "56789",
                                   10));
  std::uint32_t size = 77;
  std::unique_ptr<char[]> bytes(ReadWholeFileSized(Narrow(file).c_str(), &size));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(size, 10u);
  // Compares 12 bytes: the 10 of the file and the two zeros put after them, which the reported
  // size leaves out.
  EXPECT_EQ(std::memcmp(bytes.get(),
                        "0123\0"
                        "56789\0\0",
                        12),
            0);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(ReadWholeFile, AnEmptyFileIsAnEmptyText) {
  TestHome home;
  const fs::path file = home.Root() / "empty.txt";
  WriteFileBytes(file, "");
  std::uint32_t size = 77;
  // Null means failure, so an empty file must still give a block, with size 0 and the two closing
  // zeros.
  std::unique_ptr<char[]> bytes(ReadWholeFileW(file.wstring().c_str(), &size));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(std::memcmp(bytes.get(), "\0\0", 2), 0);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(ReadWholeFile, FailuresShowTheirBoxAndGiveNull) {
  // Each case puts something unreadable at the path, or nothing at all, and names the box it must
  // cause.
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    const wchar_t* box;
    // Whether the helper gets as far as writing the caller's size; if not, the marker 77 must
    // still be there.
    bool sizeTouched;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, L"File not found", false},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, L"File not opened: invalid handle", false},
      {"dangling-link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); },
       L"File not found", false},
      // Too large for its size to be handed back: refused before any allocation.
      {"huge",
       [](const fs::path& p) {
         WriteFileBytes(p, "x");
         // Extends the file without writing the bytes. The size, 4294967306, needs more than 32
         // bits; cut down to 32 it would look like a file of 10 bytes.
         fs::resize_file(p, (std::uint64_t{1} << 32) + 10);
       },
       L"File not opened: file no read", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHome home;
    const fs::path path = home.Root() / c.name;
    c.make(path);
    std::uint32_t size = 77;
    EXPECT_EQ(ReadWholeFileSized(Narrow(path).c_str(), &size), nullptr);
    // Only the huge file was opened before it was refused, so only there is the size set to 0.
    EXPECT_EQ(size, c.sizeTouched ? 0u : 77u);
    ExpectOneBox(home, c.box);
  }
}

// A bad pointer is the caller's mistake and not a failure of the disk: it raises an exception and
// shows no box.
TEST(ReadWholeFile, BadPathPointersThrow) {
  TestHome home;
  EXPECT_THROW(ReadWholeFile(nullptr), std::bad_alloc);
  EXPECT_THROW(ReadWholeFileW(nullptr, nullptr), std::bad_alloc);
  // Not null, but far too low for a real string, so the check has to cover more than null.
  EXPECT_THROW(FileExists(reinterpret_cast<const char*>(0x100)), std::bad_alloc);
  EXPECT_THROW(GetFileLengthW(nullptr), std::bad_alloc);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(Files, NarrowPathsAreAnsiAndReachTheDiskAsUtf8) {
  TestHome home;
  // "Письмо.txt" in windows-1251, the default ANSI code page.
  const std::string ansiName = "\xCF\xE8\xF1\xFC\xEC\xEE.txt";
  const std::string path = Narrow(home.Root()) + "/" + ansiName;
  ASSERT_EQ(WriteWholeFile(path.c_str(), "abc", 3), 1);
  // The windows-1251 bytes given to the helper must have been turned into the UTF-8 name: CF, for
  // one, stands for U+041F and is stored as D0 9F.
  EXPECT_TRUE(fs::exists(home.Root() / fs::path(u8"Письмо.txt")));
  EXPECT_EQ(FileExists(path.c_str()), 1);
  EXPECT_EQ(FileExistsW((home.Root().wstring() + L"/Письмо.txt").c_str()), 1);
  EXPECT_EQ(FileExistsStr(home.Root().wstring()), 1);  // folders count
  EXPECT_EQ(FileExistsW((home.Root() / "none").wstring().c_str()), 0);
  EXPECT_EQ(GetFileLength(path.c_str()), 3u);

  // The listing turns names back into ANSI, so its one entry equals the path the file was written
  // with, byte for byte.
  const auto listed = ListFilesByMask(Narrow(home.Root()).c_str(), "*.txt", "", false, false);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], path);
}

TEST(Files, SizesOfFourGigabytesAndMoreDoNotWrapAround) {
  TestHome home;
  const fs::path file = home.Root() / "sparse";
  WriteFileBytes(file, "");
  fs::resize_file(file, (std::uint64_t{1} << 32) + 10);
  // The length is a 32-bit number and stops at its highest value; wrapped around, this file would
  // report 10.
  EXPECT_EQ(GetFileLength(Narrow(file).c_str()), 0xFFFFFFFFu);
  // A missing file gives 0, the same as an empty one, so a caller can't tell the two apart by
  // length.
  EXPECT_EQ(GetFileLength(Narrow(home.Root() / "none").c_str()), 0u);
}

TEST(WriteWholeFile, CreatesAndReplacesTheContent) {
  TestHome home;
  const std::string path = Narrow(home.Root() / "out.txt");
  ASSERT_EQ(WriteWholeFile(path.c_str(), "first content", 13), 1);
  EXPECT_EQ(ReadFileBytes(path), "first content");
  // Shorter than what was there, so any rest of the 13 old bytes would show up in the read below.
  ASSERT_EQ(WriteWholeFile(path.c_str(), "second", 6), 1);
  EXPECT_EQ(ReadFileBytes(path), "second");
  // An empty content is written, not reported as a failure.
  ASSERT_EQ(WriteWholeFile(path.c_str(), nullptr, 0), 1);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.Root()), fs::directory_iterator()), 6);
}

TEST(WriteWholeFile, TheWideFormTakesNamesTheAnsiPageLacks) {
  TestHome home;
  // Windows-1251 has no CJK letters, so no narrow ANSI path could name this file; only the wide
  // form reaches it.
  const fs::path path = home.Root() / "\xe6\x97\xa5\xe6\x9c\xac \xd0\x9f.txt";  // CJK and Cyrillic
  ASSERT_EQ(WriteWholeFileW(Utf8ToWide(path.string()).c_str(), "wide", 4), 1);
  EXPECT_EQ(ReadFileBytes(path), "wide");
  EXPECT_EQ(home.Notifications().Count(), 0u);
  EXPECT_EQ(WriteWholeFileW(Utf8ToWide((home.Root() / "no" / "file.txt").string()).c_str(), "x", 1), 0);
  ExpectOneBox(home, L"File not opened: invalid handle");
}

TEST(WriteWholeFile, KeepsPermissionsAndWritesThroughALink) {
  TestHome home;
  const fs::path target = home.Root() / "private.txt";
  WriteFileBytes(target, "old");
  ::chmod(target.c_str(), 0600);
  const fs::path link = home.Root() / "link.txt";
  fs::create_symlink(target, link);
  // Writes by the link's name. A new file simply renamed over that name would replace the link and
  // leave the target old, which the next two checks rule out.
  ASSERT_EQ(WriteWholeFile(Narrow(link).c_str(), "new", 3), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(target), "new");
  // The new content must not come with default permissions: a file its owner had kept private
  // stays private.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WriteWholeFile, AFailedWriteKeepsTheOldContent) {
  TestHome home;
  const std::string path = Narrow(home.Root() / "kept.txt");
  WriteFileBytes(path, "old content");
  // 20 bytes against a limit of 4, so the write breaks off after it has begun and not at opening.
  const int result = WithTinyFileLimit([&] { return WriteWholeFile(path.c_str(), "a longer new content", 20); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileBytes(path), "old content");
  ExpectOneBox(home, L"File not opened: file no read");
  // Six entries are kept.txt and the five that a TestHome has without it; a temporary file left
  // behind would make seven.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.Root()), fs::directory_iterator()), 6);
}

TEST(WriteWholeFile, AMissingFolderIsAnInvalidHandle) {
  TestHome home;
  EXPECT_EQ(WriteWholeFile(Narrow(home.Root() / "no" / "file.txt").c_str(), "x", 1), 0);
  ExpectOneBox(home, L"File not opened: invalid handle");
}

// The file belongs to the writer and lies in a folder the writer may write
// in, but the file itself is read-only. The superuser may write anything, so
// then the write runs as the unprivileged user 65534.
TEST(WriteWholeFile, AReadOnlyFileIsNotReplaced) {
  TestHome home;
  const fs::path folder = home.Root() / "writable";
  const fs::path path = folder / "readonly.txt";
  // WriteFileBytes makes the missing folder too, so the folder exists before its owner is changed
  // below.
  WriteFileBytes(path, "keep");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(home.Root().c_str(), 0711), 0);  // the writer may pass through to its folder
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  // The right to write in the folder is enough to rename another file over this one, so the helper
  // has to heed the file's own mode and not rely on the folder's.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // The box is recorded in the child's copy of the home, where this process never sees it, so it
  // is checked inside the work and answered by a code.
  const int result = AsUnprivilegedUser([&] {
    // The access call answers for the real user id, which setuid changes as well when the
    // superuser calls it, so this asks about the user the write runs as.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return 10;  // the test's own set-up failed
    if (WriteWholeFile(Narrow(path).c_str(), "x", 1) != 0) return 11;
    const auto messages = home.Notifications().Messages();
    if (messages.size() != 1 || messages[0].text != L"File not opened: invalid handle") return 12;
    return 0;
  });
  EXPECT_EQ(result, 0) << "10: folder out of reach, 11: the write succeeded, 12: no box or another one";
  EXPECT_EQ(ReadFileBytes(path), "keep");
}

TEST(AppendLineToFile, AppendsWithCrLfAndCreatesTheFile) {
  TestHome home;
  const std::string path = Narrow(home.Root() / "log.txt");
  EXPECT_TRUE(AppendLineToFile("one", path.c_str()));
  EXPECT_TRUE(AppendLineToFile("two", path.c_str()));
  EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
  // Unlike WriteWholeFile, a failed append tells its caller only by the result and shows no box,
  // as the count below confirms.
  EXPECT_FALSE(AppendLineToFile("x", Narrow(home.Root() / "no" / "log.txt").c_str()));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(Files, ProgramAndDataFolders) {
  TestHome home;
  home.TestPaths().program = "/opt/vellamora/bin/";
  // The folder comes back without its closing slash, so callers put their own separator before a
  // name.
  EXPECT_EQ(TakeOrMarkNull(GetModuleFolder()), L"/opt/vellamora/bin");
  // Room for callers that add their own names, as the classic buffers had.
  const std::string longName(300, 'a');
  // With "/opt/" this makes 305 characters, which must come back uncut.
  home.TestPaths().program = "/opt/" + longName;
  EXPECT_EQ(TakeOrMarkNull(GetModuleFolder()), Utf8ToWide("/opt/" + longName));
  EXPECT_EQ(TakeOrMarkNull(GetCommonDataFolder()), Narrow(home.Root() / "data"));
}

TEST(Files, PathPieces) {
  // The function is picked by a word, so one table can serve four helpers and, for three of them,
  // their wide forms.
  struct Case {
    const char* function;
    const char* input;
    const char* expected;  // "#" for null
  };
  // Both kinds of slash separate. A separator at the end is dropped before the name is taken, so
  // "C:\dir\" gives "dir". Without a point in the last piece, the extension is the whole input and
  // not null; null comes only when nothing is left, as for "..." or an empty text.
  const Case cases[] = {
      {"name", "C:\\dir\\file.txt", "file.txt"},
      {"name", "C:\\dir\\", "dir"},
      {"name", "file.txt", "file.txt"},
      {"name", "/home/user/a.vdx", "a.vdx"},
      {"name", "//", "#"},
      {"name", "", "#"},
      {"extension", "report.txt", "txt"},
      {"extension", "README", "README"},
      {"extension", "archive.tar.gz", "gz"},
      {"extension", "name.txt..", "txt"},
      {"extension", "...", "#"},
      {"extension", "", "#"},
      // A point in a folder's name is no extension of the file.
      {"extension", "C:\\a.b\\file", "C:\\a.b\\file"},
      {"extension", "/home/u/.local/file", "/home/u/.local/file"},
      {"parent", "C:\\a\\b.txt", "C:\\a\\"},
      {"parent", "/home/u/b.txt", "/home/u/"},
      {"parent", "b.txt", ""},
      {"head", "SERVER\\INSTANCE", "SERVER"},
      {"head", "SERVER", "SERVER"},
      {"head", "host/db", "host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " of " + c.input);
    const std::string f = c.function;
    // Any word other than the first three falls through to GetPathHead.
    const std::string narrow = f == "name"        ? TakeOrMarkNull(GetFileNameOfPath(c.input))
                               : f == "extension" ? TakeOrMarkNull(GetFileExtension(c.input))
                               : f == "parent"    ? TakeOrMarkNull(GetParentFolderPath(c.input))
                                                  : TakeOrMarkNull(GetPathHead(c.input));
    EXPECT_EQ(narrow, c.expected);
    // The inputs are plain ASCII, so the wide forms must give the same pieces letter for letter.
    const std::wstring wideInput = Utf8ToWide(c.input);
    if (f == "name") EXPECT_EQ(TakeOrMarkNull(GetFileNameOfPathW(wideInput.c_str())), Utf8ToWide(c.expected));
    if (f == "extension") EXPECT_EQ(TakeOrMarkNull(GetFileExtensionW(wideInput.c_str())), Utf8ToWide(c.expected));
    if (f == "parent") EXPECT_EQ(TakeOrMarkNull(GetParentFolderPathW(wideInput.c_str())), Utf8ToWide(c.expected));
  }
  EXPECT_EQ(GetFileExtensionStr(L"Book.XLSX"), L"XLSX");
  // The form that returns a string has no null to give: where the pointer forms answer null, it
  // answers an empty text.
  EXPECT_EQ(GetFileExtensionStr(L""), L"");
  EXPECT_THROW(GetFileExtensionW(nullptr), std::bad_alloc);
}

TEST(Files, SplitAtDoubleSeparators) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  // Only a doubled slash splits, so the single ones in "C:\data\db.mdf" stay. Four backslashes in
  // a row are two separators with an empty piece between them, and an empty text is one empty
  // piece.
  const Case cases[] = {
      {"(localdb)\\\\v11.0\\\\C:\\data\\db.mdf", {"(localdb)", "v11.0", "C:\\data\\db.mdf"}},
      {"server//file.mdf", {"server", "file.mdf"}},
      {"a\\\\\\\\b", {"a", "", "b"}},
      {"plain", {"plain"}},
      {"", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char** pieces = SplitAtDoubleSeparators(c.text);
    ASSERT_NE(pieces, nullptr);
    std::vector<std::string> got;
    // A null pointer ends the array. Each piece is its own allocation, so the pieces are deleted
    // one by one and the array after them.
    for (char** piece = pieces; *piece; ++piece) {
      got.push_back(*piece);
      delete[] * piece;
    }
    delete[] pieces;
    EXPECT_EQ(got, c.pieces);
  }
  // Null in gives null out, which is not the same as the array with one empty piece that an empty
  // text gives.
  EXPECT_EQ(SplitAtDoubleSeparators(nullptr), nullptr);
}

TEST(Files, ExpandEnvironmentPrefix) {
  const std::string value(400, 'v');  // longer than the classic 260-byte buffer
  ::setenv("VELLAMORA_TEST_PREFIX", value.c_str(), 1);
  // Whatever stands before the "<" is dropped, and the bracketed name gives way to the variable's
  // value: 400 letters and "/Mail", 405 characters.
  const char* expanded = ExpandEnvironmentPrefix("dropped<VELLAMORA_TEST_PREFIX>/Mail");
  EXPECT_EQ(std::string(expanded), value + "/Mail");
  delete[] expanded;
  ::unsetenv("VELLAMORA_TEST_PREFIX");
  // A variable that is not set counts as empty, so only the text after the bracket is left.
  expanded = ExpandEnvironmentPrefix("<VELLAMORA_TEST_PREFIX>/Mail");
  EXPECT_STREQ(expanded, "/Mail");
  delete[] expanded;
  // EXPECT_EQ compares the pointers here. With nothing to expand the caller gets its own text
  // back, so a caller must compare the two before it deletes the result.
  for (const char* unchanged : {"no prefix", "<unclosed"}) EXPECT_EQ(ExpandEnvironmentPrefix(unchanged), unchanged);
}

TEST(DeleteFolderTree, DeletesEverythingBelowAndNeverFollowsLinks) {
  TestHome home;
  const fs::path outside = home.Root() / "outside";
  WriteFileBytes(outside / "precious.txt", "keep me");
  WriteFileBytes(outside / "deep" / "also.txt", "keep me too");

  const fs::path tree = home.Root() / "work";
  WriteFileBytes(tree / "document.xml", "<document/>");
  WriteFileBytes(tree / "docs" / "message.txt", "text");
  WriteFileBytes(tree / "docs" / "inner" / "table.lst", "\"a\"");
  // A walk that followed this link would delete the files in "outside", which lies beyond the
  // tree.
  fs::create_directory_symlink(outside, tree / "docs" / "planted");
  fs::create_symlink(outside / "precious.txt", tree / "file-link");

  DeleteFolderTree(tree.wstring().c_str());
  // Looks at the name itself and doesn't follow it, so a link left there would count as well.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep me");
  EXPECT_EQ(ReadFileBytes(outside / "deep" / "also.txt"), "keep me too");

  // A folder path that is itself a link loses only the link.
  const fs::path link = home.Root() / "linked-work";
  fs::create_directory_symlink(outside, link);
  DeleteFolderTree(link.wstring().c_str());
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep me");
  // Null must simply be accepted; there is no result to check.
  DeleteFolderTree(nullptr);
}

TEST(DeleteFilesByMask, DeletesMatchingFilesOnly) {
  TestHome home;
  const fs::path folder = home.Root() / "mail";
  for (const char* name : {"1.txt", "2.txt", "2.TXT", "notes.doc", "x1.txt"}) WriteFileBytes(folder / name, name);
  // A folder whose name fits the masks below: files are deleted by mask, folders are not.
  fs::create_directory(folder / "sub.txt");
  const std::string base = Narrow(folder);

  // "?" stands for exactly one character, so "1.txt" and "2.txt" go and "x1.txt" stays.
  EXPECT_EQ(DeleteFilesByMask((base + "/?.txt").c_str(), 1), 1);
  EXPECT_FALSE(fs::exists(folder / "1.txt"));
  EXPECT_FALSE(fs::exists(folder / "2.txt"));
  EXPECT_TRUE(fs::exists(folder / "2.TXT"));  // letter case counts here
  EXPECT_TRUE(fs::exists(folder / "x1.txt"));
  EXPECT_TRUE(fs::exists(folder / "sub.txt"));

  // A text without wildcards is a mask that fits just that one name.
  EXPECT_EQ(DeleteFilesByMask((base + "/notes.doc").c_str(), 1), 1);
  EXPECT_FALSE(fs::exists(folder / "notes.doc"));

  EXPECT_EQ(DeleteFilesByMask((base + "/*.*").c_str(), 1), 1);
  EXPECT_FALSE(fs::exists(folder / "2.TXT"));
  EXPECT_TRUE(fs::exists(folder / "sub.txt"));
  // The helper has spared this folder each time, so the test removes it: the parent must be empty
  // for the last step.
  fs::remove(folder / "sub.txt");
  // With flag 0 the folder named by the text itself goes when it is empty.
  EXPECT_EQ(DeleteFilesByMask(base.c_str(), 0), 1);
  EXPECT_FALSE(fs::exists(folder));
}

TEST(ListFilesByMask, FoldersFirstThenMatchingFiles) {
  TestHome home;
  const fs::path root = home.Root() / "root";
  WriteFileBytes(root / "b.txt", "");
  WriteFileBytes(root / "a.eml", "");
  WriteFileBytes(root / "Check" / "1.txt", "");
  WriteFileBytes(root / "Check" / "Old" / "2.txt", "");
  WriteFileBytes(root / "Filtered" / "3.txt", "");
  // If the listing went into links, the content of "Check" would appear a second time under
  // "Loop".
  fs::create_directory_symlink(root / "Check", root / "Loop");
  const std::string r = Narrow(root);

  // With both switches off only files directly in the folder come back.
  EXPECT_EQ(ListFilesByMask(r.c_str(), "*.txt", "", false, false), (std::vector<std::string>{r + "/b.txt"}));
  // The third argument names a folder below the first one to list instead, and the results keep
  // the full path.
  EXPECT_EQ(ListFilesByMask(r.c_str(), "*.txt", "Check", false, false), (std::vector<std::string>{r + "/Check/1.txt"}));
  // Folders are listed whatever the mask, each followed at once by its own content, with
  // subfolders before files: "Check/Old/2.txt" comes before "Check/1.txt". The link is listed but
  // not entered.
  EXPECT_EQ(ListFilesByMask(r.c_str(), "*.txt", "", true, true),
            (std::vector<std::string>{r + "/Check", r + "/Check/Old", r + "/Check/Old/2.txt", r + "/Check/1.txt",
                                      r + "/Filtered", r + "/Filtered/3.txt", r + "/Loop", r + "/b.txt"}));
  // The fourth argument lists the folders and the fifth goes into them; here they are named but
  // their files are not.
  EXPECT_EQ(ListFilesByMask(r.c_str(), "*.*", "", true, false),
            (std::vector<std::string>{r + "/Check", r + "/Filtered", r + "/Loop", r + "/a.eml", r + "/b.txt"}));
  EXPECT_TRUE(ListFilesByMask((r + "/none").c_str(), "*", "", true, true).empty());
}

TEST(MoveFileNoReplace, NeverReplacesAnExistingFile) {
  TestHome home;
  // Both functions keep the same promise, so the same steps run on each.
  for (auto move : {&MoveFileNoReplace, &MoveFileNoReplaceByLink}) {
    const fs::path from = home.Root() / "from.eml", to = home.Root() / "to.eml", fresh = home.Root() / "fresh.eml";
    WriteFileBytes(from, "new");
    WriteFileBytes(to, "existing");
    // Cleared first, so that EEXIST can only come from this move.
    errno = 0;
    EXPECT_FALSE(move(from, to));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(from), "new");
    EXPECT_EQ(ReadFileBytes(to), "existing");

    EXPECT_TRUE(move(from, fresh));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(ReadFileBytes(fresh), "new");
    // Clears the names for the second round, where "fresh.eml" must be free again.
    fs::remove(fresh);
    fs::remove(to);
  }
}

// A folder on another file system than the test's home, removed at the end:
// empty when the machine has none (the memory file system is the usual one).
class OtherFileSystemFolder {
 public:
  explicit OtherFileSystemFolder(const fs::path& home) {
    struct stat homeStatus, shmStatus;
    // Two paths on one file system share a device number. Then, or when either can't be looked up,
    // the folder stays empty and the test skips itself.
    if (::stat(home.c_str(), &homeStatus) != 0 || ::stat("/dev/shm", &shmStatus) != 0 ||
        homeStatus.st_dev == shmStatus.st_dev)
      return;
    // A writable array, because mkdtemp puts the chosen letters in place of the X's.
    char name[] = "/dev/shm/vellamora-move-XXXXXX";
    if (::mkdtemp(name)) folder_ = name;
  }
  ~OtherFileSystemFolder() {
    // The form with an error code doesn't throw, which a destructor must not do.
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  const fs::path& Path() const { return folder_; }

 private:
  fs::path folder_;
};

TEST(MoveFileNoReplace, CopiesAcrossFileSystemsAndKeepsTheOriginalWhenTheCopyFails) {
  TestHome home;
  OtherFileSystemFolder other(home.Root());
  if (other.Path().empty()) GTEST_SKIP() << "/dev/shm and the test home are one file system here: no move crosses";
  // Far more than the 4 bytes allowed during the short move below, so that copy is sure to break
  // off.
  const std::string content(200000, 'm');
  const fs::path from = home.Root() / "from.eml";
  WriteFileBytes(from, content);

  // A name taken on the other side is not replaced.
  WriteFileBytes(other.Path() / "taken.eml", "existing");
  errno = 0;
  // A plain rename can't cross file systems, so the move has to copy, and the rule against
  // replacing must hold on that way too.
  EXPECT_FALSE(MoveFileNoReplace(from, other.Path() / "taken.eml"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFileBytes(other.Path() / "taken.eml"), "existing");
  EXPECT_EQ(ReadFileBytes(from), content);

  // A copy cut short leaves the original whole and no half file behind.
  const bool shortMove = WithTinyFileLimit([&] { return MoveFileNoReplace(from, other.Path() / "short.eml"); });
  // The original may go only after the copy is complete; here it never is, so the content must
  // still be under the old name.
  EXPECT_FALSE(shortMove);
  EXPECT_FALSE(fs::exists(other.Path() / "short.eml"));
  EXPECT_EQ(ReadFileBytes(from), content);
  // No folder to go to: the same.
  EXPECT_FALSE(MoveFileNoReplace(from, other.Path() / "none" / "x.eml"));
  EXPECT_EQ(ReadFileBytes(from), content);

  // The move itself: the whole content there, nothing here; and back again.
  ASSERT_TRUE(MoveFileNoReplace(from, other.Path() / "moved.eml"));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(ReadFileBytes(other.Path() / "moved.eml"), content);
  // The first move freed the old name, so the way back finds it untaken.
  ASSERT_TRUE(MoveFileNoReplace(other.Path() / "moved.eml", from));
  EXPECT_FALSE(fs::exists(other.Path() / "moved.eml"));
  EXPECT_EQ(ReadFileBytes(from), content);
}

TEST(WriteNewFile, WritesOnlyANameNotTakenAndLeavesNothingBehindOnFailure) {
  TestHome home;
  const fs::path fresh = home.Root() / "fresh.txt", taken = home.Root() / "taken.txt";
  const fs::path link = home.Root() / "link.txt", linkTarget = home.Root() / "elsewhere.txt";
  WriteFileBytes(taken, "existing");
  fs::create_symlink(linkTarget, link);  // dangling: a write through it would make the target

  // Written with mode 0600, which must be the mode the finished file has.
  EXPECT_EQ(WriteNewFile(fresh, "new", 3, 0600), NewFileResult::Written);
  EXPECT_EQ(ReadFileBytes(fresh), "new");
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(WriteNewFile(taken, "new", 3, 0600), NewFileResult::Exists);
  EXPECT_EQ(ReadFileBytes(taken), "existing");
  // The link's own name counts as taken even though it leads nowhere, and the target must not come
  // into being.
  EXPECT_EQ(WriteNewFile(link, "new", 3, 0600), NewFileResult::Exists);
  EXPECT_FALSE(fs::exists(linkTarget));
  // Nothing could be created here, which is told apart from a write that began and broke off, the
  // NotWritten below.
  EXPECT_EQ(WriteNewFile(home.Root() / "no" / "file.txt", "x", 1, 0600), NewFileResult::NotOpened);

  // A write cut short leaves no file.
  const NewFileResult result =
      WithTinyFileLimit([&] { return WriteNewFile(home.Root() / "short.txt", "a longer new content", 20, 0600); });
  EXPECT_EQ(result, NewFileResult::NotWritten);
  EXPECT_FALSE(fs::exists(home.Root() / "short.txt"));
}

namespace {

// The names in the folder of the form WriteNewFile writes under before a file has its name.
std::vector<std::string> UnfinishedNames(const fs::path& folder) {
  // A point, the file's name, ".new-" and exactly six letters or digits. The whole name must
  // match, so ".notes.new-abc12" with five and ".notes.new-abcdefg" with seven are ordinary files.
  static const std::regex form(R"(\..+\.new-[A-Za-z0-9]{6})");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, form)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A process killed while it writes (the write crosses the file size limit,
// and the limit's signal ends the process at once) leaves no part of the
// bytes under the name: a hidden file, which the next cleaning of the folder
// removes, with nothing else of the folder.
TEST(WriteNewFile, AWriterKilledMidwayLeavesOnlyAHiddenFileThatTheCleaningRemoves) {
  TestHome home;
  const fs::path folder = home.Root() / "inbox";
  // A folder whose name has the hidden form. The cleaning may not go by the name alone.
  fs::create_directories(folder / ".folder.txt.new-abcdef");
  // The user's own files, some of them named almost as the hidden ones.
  const std::vector<std::string> users = {"kept.txt", ".notes.new-abc12", ".notes.new-abcdefg", "notes.new-abcdef",
                                          ".notes.old-abcdef"};
  for (const std::string& name : users) WriteFileBytes(folder / name, "the user's " + name);
  fs::create_symlink(folder / "kept.txt", folder / ".link.txt.new-abcdef");
  // 1048576 bytes against a limit of 65536, so the writer is killed with most of the content still
  // to come.
  const std::string content(1 << 20, 'k');
  ASSERT_TRUE(vellamora::test::RunKilledAtFileSize(
      [&] { WriteNewFile(folder / "big.txt", content.data(), content.size(), 0600); }, 64 << 10, 60000));

  // The file size in the message is looked up only when the check fails, that is, when there is a
  // file to measure.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "big.txt"))) << fs::file_size(folder / "big.txt");
  const std::vector<std::string> left = UnfinishedNames(folder);
  ASSERT_EQ(left.size(), 3u);  // the killed write's, the user's link and folder
  // The last six characters differ from write to write, so the file is found by its start.
  const auto killed =
      std::find_if(left.begin(), left.end(), [](const std::string& n) { return n.starts_with(".big.txt.new-"); });
  ASSERT_NE(killed, left.end());
  // Everything up to the limit reached the disk, which shows the writer died while writing and not
  // before.
  EXPECT_EQ(fs::file_size(folder / *killed), 64u << 10);

  RemoveUnfinishedNewFiles(folder);
  // Only the killed write's regular file is gone; the folder and the link stay although their
  // names have the form.
  EXPECT_EQ(UnfinishedNames(folder), (std::vector<std::string>{".folder.txt.new-abcdef", ".link.txt.new-abcdef"}));
  for (const std::string& name : users) EXPECT_EQ(ReadFileBytes(folder / name), "the user's " + name);
  EXPECT_TRUE(fs::is_directory(folder / ".folder.txt.new-abcdef"));
  EXPECT_TRUE(fs::is_symlink(folder / ".link.txt.new-abcdef"));
}

// Two writers in one folder: a cleaning while a file is still being written
// (its bytes on the disk, its name not yet taken) leaves it alone and removes
// only what a killed writer left; and a name another writer takes in the
// meantime is kept, the write answering Exists and leaving nothing behind.
TEST(WriteNewFile, ACleaningSparesAWriteUnderWayAndANameTakenMeanwhileIsKept) {
  TestHome home;
  const fs::path folder = home.Root();
  // Has the form of a hidden file but belongs to no running write, so the cleaning below must take
  // it.
  const fs::path killed = folder / ".other.txt.new-Ab3dE9";
  WriteFileBytes(killed, "cut off");
  std::vector<std::vector<std::string>> seen;
  // Called inside WriteNewFile when the bytes are on the disk and the final name is still free,
  // which lets one thread act as the second writer at just that moment.
  SetFileSyncObserver([&](const fs::path&) {
    RemoveUnfinishedNewFiles(folder);
    seen.push_back(UnfinishedNames(folder));
  });
  const NewFileResult first = WriteNewFile(folder / "first.txt", "first", 5, 0600);
  // The observer holds references to locals of this test, so it is taken out as soon as the write
  // returns.
  SetFileSyncObserver({});
  EXPECT_EQ(first, NewFileResult::Written);
  EXPECT_EQ(ReadFileBytes(folder / "first.txt"), "first");
  // One call for one file written.
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].size(), 1u);  // the write under way, and not the killed one
  EXPECT_TRUE(seen[0][0].starts_with(".first.txt.new-")) << seen[0][0];
  EXPECT_TRUE(UnfinishedNames(folder).empty());

  // The observer is given the final path and not the hidden one, so this takes "second.txt" just
  // before the write would.
  SetFileSyncObserver([&](const fs::path& path) { WriteFileBytes(path, "the other writer's"); });
  const NewFileResult second = WriteNewFile(folder / "second.txt", "second", 6, 0600);
  SetFileSyncObserver({});
  // Taking the name must fail when it exists at that moment; a check made only before the writing
  // would miss this file and replace it.
  EXPECT_EQ(second, NewFileResult::Exists);
  EXPECT_EQ(ReadFileBytes(folder / "second.txt"), "the other writer's");
  EXPECT_TRUE(UnfinishedNames(folder).empty());
}

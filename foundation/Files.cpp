/*
 * Does file and path work for callers that hold narrow or wide text. The public functions turn a
 * path text into a filesystem path and share one implementation for both widths, while the name
 * helpers are templates that work on the text alone. Whole-file reads and writes tell the
 * installed reporter why they failed besides returning null or 0. Character pointers returned are
 * new[] buffers the caller must release, except where ExpandEnvironmentPrefix hands back its own
 * argument. Masked listing and deleting both go through ListFolder and MatchesMask.
 */
#include "foundation/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <string_view>

#include "foundation/CXLockManager.h"
#include "foundation/CodePages.h"
#include "foundation/FailureReports.h"
#include "foundation/MemoryManager.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"

using vellamora::NewTextBuffer;
using vellamora::CopyToTextBuffer;

namespace vellamora {

// Goes by way of wide text to UTF-8, the form paths have here. A failed conversion gives an empty
// path, which the functions below treat as a missing file.
std::filesystem::path OsPathFromAnsi(const char* path) {
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(path, 0, 0));
  return wide ? std::filesystem::path(WideToUtf8(wide.get())) : std::filesystem::path();
}

std::filesystem::path OsPathFromWide(const wchar_t* path) {
  return path ? std::filesystem::path(WideToUtf8(path)) : std::filesystem::path();
}

// Gives a zero-length buffer rather than null when the conversion fails; ListFolder and
// GetCommonDataFolder use the result without a null test. The caller owns it.
char* AnsiFromOsPath(const std::filesystem::path& path) {
  const std::wstring wide = Utf8ToWide(path.native());
  char* narrow = WideToMultiByteAlloc(wide.c_str(), 0, 0);
  return narrow ? narrow : NewTextBuffer(0);
}

}  // namespace vellamora

namespace {

using vellamora::OsPathFromAnsi;
using vellamora::OsPathFromWide;

constexpr std::size_t kClassicPathRoom = 260;

template <typename Char>
bool IsSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

template <typename Char>
std::size_t LengthOf(const Char* text) {
  return std::char_traits<Char>::length(text);
}

// Tells the user, through the interface's reporter, why a whole file was not read or written.
void ReportFileFailure(vellamora::FileFailure::Kind kind) {
  vellamora::ReportFailure(vellamora::MakeFileFailure(kind));
}


// Owns one descriptor and closes it on every way out of a function. Copying is deleted because two
// owners would close the same number twice, and by then it could belong to another file.
class FileHandle {
 public:
  explicit FileHandle(int handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ >= 0) ::close(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Get() const { return handle_; }
  bool Valid() const { return handle_ >= 0; }

 private:
  int handle_;
};

// stat follows links, so a dangling link counts as missing, while a folder counts as existing.
std::int32_t Exists(const std::filesystem::path& path) {
  XLockGuard guard(5);
  struct stat status;
  return !path.empty() && ::stat(path.c_str(), &status) == 0 ? 1 : 0;
}

// 0 stands for an empty file as well as for one that cannot be examined. Sizes beyond 32 bits are
// capped: a file of 5 GiB gives 4294967295.
std::uint32_t LengthOfFile(const std::filesystem::path& path) {
  struct stat status;
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return 0;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  return size > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(size);
}

// Failure is told by the null result, not by the size: the first two failures leave *size as it
// was. The separate Exists test is what lets the user hear "not found" instead of "not opened".
char* ReadFile(const std::filesystem::path& path, std::uint32_t* size) {
  if (!Exists(path)) {
    ReportFileFailure(vellamora::FileFailure::Kind::kNotFound);
    return nullptr;
  }
  // Not blocking on a pipe; only plain files have a whole content.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  // Type and size are taken from the open descriptor, not from the path, so they belong to the
  // very file read below even if the path is replaced meanwhile.
  if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    ReportFileFailure(vellamora::FileFailure::Kind::kNotOpened);
    return nullptr;
  }
  const auto fileSize = static_cast<std::uint64_t>(status.st_size);
  if (fileSize >= std::numeric_limits<std::uint32_t>::max()) {
    // Its size cannot be handed back, and the buffer could not hold it.
    if (size) *size = 0;
    ReportFileFailure(vellamora::FileFailure::Kind::kNotReadOrWritten);
    return nullptr;
  }
  char* buffer = NewTextBuffer(fileSize);
  std::size_t total = 0;
  // read may give fewer bytes than asked, so it is repeated. If a file of 10 bytes is cut to 6
  // meanwhile, the reads give 6 and then 0, the loop ends with total 6, and the test below refuses
  // the buffer.
  while (total < fileSize) {
    const ssize_t got = ::read(file.Get(), buffer + total, fileSize - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  // An empty file is content too; a file that shrank while read is not whole.
  if (total != fileSize) {
    vellamora::DeleteTextBuffer(buffer);
    if (size) *size = 0;
    ReportFileFailure(vellamora::FileFailure::Kind::kNotReadOrWritten);
    return nullptr;
  }
  if (size) *size = static_cast<std::uint32_t>(total);
  return buffer;
}

// Returns 1 only for a complete replacement. An empty target, such as a path text that could not
// be converted, is reported as not opened without trying to write.
std::int32_t WriteFile(const std::filesystem::path& target, const char* buffer, std::uint32_t length) {
  switch (target.empty() ? vellamora::ReplaceResult::NotOpened
                         : vellamora::ReplaceFileContent(target, buffer, length)) {
    case vellamora::ReplaceResult::Written: return 1;
    case vellamora::ReplaceResult::NotOpened: ReportFileFailure(vellamora::FileFailure::Kind::kNotOpened); return 0;
    case vellamora::ReplaceResult::NotWritten:
      ReportFileFailure(vellamora::FileFailure::Kind::kNotReadOrWritten);
      return 0;
  }
  return 0;
}

// Trailing separators are dropped first, so "a/b/" gives "b"; a path of separators alone gives
// null.
template <typename Char>
Char* FileNameOfPath(const Char* path) {
  if (!path) return nullptr;
  std::basic_string_view<Char> text(path);
  while (!text.empty() && IsSeparator(text.back())) text.remove_suffix(1);
  const auto cut = std::find_if(text.rbegin(), text.rend(), IsSeparator<Char>);
  // rend() - cut is the index just after the last separator: 2 for "a/b.txt", which leaves
  // "b.txt". Without a separator it is 0 and the whole text stays.
  text.remove_prefix(static_cast<std::size_t>(text.rend() - cut));
  return text.empty() ? nullptr : CopyToTextBuffer(text);
}

// The extension comes without its point: "a.tar.gz" gives "gz". Null comes back for null, an empty
// name or one of points alone.
template <typename Char>
Char* FileExtension(const Char* name) {
  if (!name) return nullptr;
  std::basic_string_view<Char> text(name);
  while (!text.empty() && text.back() == Char('.')) text.remove_suffix(1);
  if (text.empty()) return nullptr;
  // Only the last component can have an extension: "a.b/file" has none.
  const auto cut = std::find_if(text.rbegin(), text.rend(), [](Char c) { return c == Char('.') || IsSeparator(c); });
  // A name without an extension comes back whole, including folders and trailing points, so
  // "readme" gives "readme" and not an empty text.
  if (cut == text.rend() || *cut != Char('.')) return CopyToTextBuffer(std::basic_string_view<Char>(name));
  text.remove_prefix(static_cast<std::size_t>(text.rend() - cut));
  return CopyToTextBuffer(text);
}

// The separator stays on the result: "a/b.txt" gives "a/", and "a/b/" gives itself. Without a
// separator the result is an empty text, not null.
template <typename Char>
Char* ParentFolderPath(const Char* path) {
  if (!path) return nullptr;
  std::basic_string_view<Char> text(path);
  const auto cut = std::find_if(text.rbegin(), text.rend(), IsSeparator<Char>);
  return CopyToTextBuffer(text.substr(0, static_cast<std::size_t>(text.rend() - cut)));
}

// "*" any run, "?" one character; "*.*" is every name, as on the system the
// masks come from.
bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*") return true;
  // n and m are the places in name and mask; starMask is the last star met and starName the place
  // in the name where its run ends for now. Bytes are compared as they are, so letter case counts.
  std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. For
      // "abcb" and "*b" the first "b" fits but "c" does not, so the star grows until it covers
      // "abc" and the final "b" fits.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// The entries of a folder as narrow names, in name order; links not followed.
struct FolderEntry {
  std::string name;
  bool isFolder;  // a folder or a link to one
  bool isLink;
};
// An error ends the listing with the entries found so far, so an unreadable folder looks like an
// empty one. The list is complete before a caller acts on it, so deleting files does not disturb
// the iteration.
std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::unique_ptr<char[]> name(vellamora::AnsiFromOsPath(it->path().filename()));
    std::error_code ignored;
    entries.push_back({name.get(), it->is_directory(ignored), it->is_symlink(ignored)});
  }
  // The system gives entries in no fixed order; sorting makes results repeatable.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return IsSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

// Each subfolder is followed at once by its own contents, and the files of this folder come last.
// The mask applies to files only. Subfolders are entered only while being listed, so recurse has
// no effect without listFolders.
void ListInto(const std::string& folder, const char* mask, bool listFolders, bool recurse,
              std::vector<std::string>& paths) {
  const auto entries = ListFolder(OsPathFromAnsi(folder.c_str()));
  if (listFolders) {
    for (const auto& entry : entries) {
      if (!entry.isFolder) continue;
      const std::string subFolder = JoinPath(folder, entry.name);
      paths.push_back(subFolder);
      // A link to a folder is listed but not entered; following one that points back up would
      // recurse without end.
      if (recurse && !entry.isLink) ListInto(subFolder, mask, listFolders, recurse, paths);
    }
  }
  for (const auto& entry : entries) {
    if (!entry.isFolder && MatchesMask(entry.name, mask ? mask : "*")) paths.push_back(JoinPath(folder, entry.name));
  }
}

}  // namespace

std::int32_t FileExists(const char* path) {
  RequireValidPointer(path);
  return Exists(OsPathFromAnsi(path));
}

std::int32_t FileExistsW(const wchar_t* path) {
  RequireValidPointer(path);
  return Exists(OsPathFromWide(path));
}

std::int32_t FileExistsStr(std::wstring path) { return FileExistsW(path.c_str()); }

std::uint32_t GetFileLength(const char* path) {
  RequireValidPointer(path);
  return LengthOfFile(OsPathFromAnsi(path));
}

std::uint32_t GetFileLengthW(const wchar_t* path) {
  RequireValidPointer(path);
  return LengthOfFile(OsPathFromWide(path));
}

char* ReadWholeFile(const char* path) { return ReadWholeFileSized(path, nullptr); }

char* ReadWholeFileSized(const char* path, std::uint32_t* size) {
  RequireValidPointer(path);
  return ReadFile(OsPathFromAnsi(path), size);
}

char* ReadWholeFileW(const wchar_t* path, std::uint32_t* size) {
  RequireValidPointer(path);
  return ReadFile(OsPathFromWide(path), size);
}

std::int32_t WriteWholeFile(const char* path, const char* buffer, std::uint32_t length) {
  RequireValidPointer(path);
  // With a length of 0 there are no bytes to take, so the buffer pointer is not checked.
  if (length > 0) RequireValidPointer(buffer);
  return WriteFile(OsPathFromAnsi(path), buffer, length);
}

std::int32_t WriteWholeFileW(const wchar_t* path, const char* buffer, std::uint32_t length) {
  RequireValidPointer(path);
  if (length > 0) RequireValidPointer(buffer);
  return WriteFile(OsPathFromWide(path), buffer, length);
}

bool AppendLineToFile(const char* text, const char* path) {
  if (!IsValidPointer(&path)) return false;
  FileHandle file(::open(OsPathFromAnsi(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!file.Valid()) return false;
  std::string line = IsValidPointer(&text) ? text : "";
  line += "\r\n";
  // Text and line end go out in one write, so with O_APPEND no other writer's line can come
  // between them. A short write counts as failure and is not continued.
  return ::write(file.Get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

wchar_t* GetModuleFolder() {
  const std::wstring folder = vellamora::Utf8ToWide(vellamora::GetPaths().ProgramFolder().native());
  // Trailing slashes are removed, but a lone "/" stays, since an empty text would no longer name
  // the root.
  std::wstring_view text(folder);
  while (text.size() > 1 && text.back() == L'/') text.remove_suffix(1);
  return CopyToTextBuffer(text, kClassicPathRoom);
}

char* GetCommonDataFolder() {
  std::unique_ptr<char[]> folder(vellamora::AnsiFromOsPath(vellamora::GetPaths().DataRoot().parent_path()));
  return CopyToTextBuffer(std::string_view(folder.get()), kClassicPathRoom);
}

char* GetFileNameOfPath(const char* path) { return FileNameOfPath(path); }
wchar_t* GetFileNameOfPathW(const wchar_t* path) { return FileNameOfPath(path); }
char* GetFileExtension(const char* name) { return FileExtension(name); }

wchar_t* GetFileExtensionW(const wchar_t* name) {
  RequireValidPointer(name);
  return FileExtension(name);
}

std::wstring GetFileExtensionStr(std::wstring name) {
  // The extension may be null, for an empty name for instance; that becomes an empty text here.
  std::unique_ptr<wchar_t[]> extension(GetFileExtensionW(name.c_str()));
  return extension ? extension.get() : L"";
}

// Replaces the first "<name>" by that environment variable, and drops whatever stands before it.
// With HOME set to "/home/u", "<HOME>/x" gives "/home/u/x"; an unset variable gives "/x". Without
// such a pair the argument itself is returned, so only a result that differs from the argument is
// a new buffer to release.
const char* ExpandEnvironmentPrefix(const char* text) {
  if (!text) return text;
  const char* open = std::strchr(text, '<');
  const char* close = open ? std::strchr(open, '>') : nullptr;
  if (!close) return text;
  const std::string name(open + 1, close);
  const char* value = std::getenv(name.c_str());
  const std::string expanded = std::string(value ? value : "") + (close + 1);
  return CopyToTextBuffer(std::string_view(expanded), kClassicPathRoom);
}

char* GetPathHead(const char* path) {
  if (!path) return nullptr;
  std::string_view text(path);
  // Without a separator find_first_of gives npos, which min turns into the full length: "usr/lib"
  // gives "usr", "usr" gives "usr" and "/usr" gives an empty text.
  return CopyToTextBuffer(text.substr(0, std::min(text.find_first_of("\\/"), text.size())));
}

char* GetParentFolderPath(const char* path) { return ParentFolderPath(path); }
wchar_t* GetParentFolderPathW(const wchar_t* path) { return ParentFolderPath(path); }

// One separator is chosen for the whole text: double backslashes if there are any, else double
// slashes. "a//b" gives "a", "b" and a closing null; a text without separators gives one piece.
// The caller owns the array and each piece in it.
char** SplitAtDoubleSeparators(const char* text) {
  if (!text) return nullptr;
  std::string_view rest(text);
  const std::string_view separator = rest.find("\\\\") != std::string_view::npos ? "\\\\" : "//";
  std::vector<std::string_view> pieces;
  for (std::size_t at; (at = rest.find(separator)) != std::string_view::npos; rest.remove_prefix(at + separator.size()))
    pieces.push_back(rest.substr(0, at));
  pieces.push_back(rest);
  char** array;
  {
    XLockGuard guard(5);
    // The extra element and the zeroing parentheses provide the null that marks the end of the
    // array.
    array = new char*[pieces.size() + 1]();
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) array[i] = CopyToTextBuffer(pieces[i]);
  return array;
}

void DeleteFolderTree(const wchar_t* folder) {
  if (!IsValidPointer(&folder) || !*folder) return;
  vellamora::RemoveTreeNoFollow(OsPathFromWide(folder));
}

std::int32_t DeleteFilesByMask(const char* mask, std::int32_t flag) {
  if (!IsValidPointer(&mask) || !*mask) return 1;
  const std::string text(mask);
  const std::size_t cut = text.rfind('/');
  const std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  const std::string pattern = cut == std::string::npos ? text : text.substr(cut + 1);
  if (pattern.find_first_of("*?") == std::string::npos) {
    ::unlink(OsPathFromAnsi(text.c_str()).c_str());
  } else {
    for (const auto& entry : ListFolder(OsPathFromAnsi(folder.empty() ? "." : folder.c_str()))) {
      // Real folders are passed over, but a link to a folder may go, since unlink removes the link
      // and not what it points to.
      if ((!entry.isFolder || entry.isLink) && MatchesMask(entry.name, pattern))
        ::unlink(OsPathFromAnsi((folder + entry.name).c_str()).c_str());
    }
  }
  if (flag == 0) ::rmdir(OsPathFromAnsi(mask).c_str());
  return 1;
}

std::vector<std::string> ListFilesByMask(const char* root, const char* mask, const char* subFolder, bool listFolders,
                                         bool recurse) {
  std::vector<std::string> paths;
  if (!IsValidPointer(&root)) return paths;
  const std::string sub = IsValidPointer(&subFolder) ? subFolder : "";
  // The paths returned begin with root as given: root "data" and subfolder "in" give
  // "data/in/x.txt". A null mask takes every file.
  ListInto(sub.empty() ? std::string(root) : JoinPath(root, sub), mask, listFolders, recurse, paths);
  return paths;
}

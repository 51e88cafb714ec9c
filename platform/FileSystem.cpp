#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace vellamora {
namespace {

// Removes every entry of the open folder; takes ownership of the handle.
void RemoveFolderContent(int folder) {
  DIR* listing = ::fdopendir(folder);
  if (!listing) {
    ::close(folder);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int handle = ::dirfd(listing);
  for (const std::string& name : names) {
    // Files and links go at once; a link to a folder is removed as a link.
    if (::unlinkat(handle, name.c_str(), 0) == 0) continue;
    struct stat status;
    if (::fstatat(handle, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)) continue;
    const int child = ::openat(handle, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    RemoveFolderContent(child);
    ::unlinkat(handle, name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(listing);
}

// The process's umask, read once: the program never changes it.
mode_t ReadUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

mode_t Umask() {
  static const mode_t mask = ReadUmask();
  return mask;
}

// The permission bits a newly created file gets in this process.
mode_t NewFileMode() { return 0666 & ~Umask(); }

std::mutex g_syncObserverMutex;
std::function<void(const std::filesystem::path&)> g_syncObserver;

// fsync, and the observer told once the bytes are on the disk.
bool SyncToDisk(int file, const std::filesystem::path& path) {
  if (::fsync(file) != 0) return false;
  std::lock_guard lock(g_syncObserverMutex);
  if (g_syncObserver) g_syncObserver(path);
  return true;
}

bool WriteAll(int file, const void* bytes, std::size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = ::write(file, next, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    next += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void SetFileSyncObserver(std::function<void(const std::filesystem::path&)> observer) {
  std::lock_guard lock(g_syncObserverMutex);
  g_syncObserver = std::move(observer);
}

bool MoveFileNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) == 0) return true;
  const int cause = errno;
  ::unlink(to.c_str());
  errno = cause;
  return false;
}

bool MoveFileNoReplaceByCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int source = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (source < 0) return false;
  struct stat status;
  if (::fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int cause = S_ISREG(status.st_mode) ? errno : EXDEV;
    ::close(source);
    errno = cause;
    return false;
  }
  const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 07777);
  if (target < 0) {
    const int cause = errno;
    ::close(source);
    errno = cause;
    return false;
  }
  bool copied = true;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(source, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      copied = false;
      break;
    }
    for (ssize_t done = 0; copied && done < got;) {
      const ssize_t put = ::write(target, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        if (put == 0) errno = ENOSPC;
        copied = false;
      } else {
        done += put;
      }
    }
    if (!copied) break;
  }
  // The copy is on the disk, with its name, before the original goes.
  if (copied && ::fsync(target) != 0) copied = false;
  int cause = errno;
  if (::close(target) != 0 && copied) {
    copied = false;
    cause = errno;
  }
  ::close(source);
  if (copied) {
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0 || ::fsync(handle) != 0) {
      copied = false;
      cause = errno;
    }
    if (handle >= 0) ::close(handle);
  }
  if (copied && ::unlink(from.c_str()) == 0) return true;
  if (copied) cause = errno;
  ::unlink(to.c_str());
  errno = cause;
  return false;
}

bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A rename cannot cross file systems: a file is copied there instead.
  if (errno == EXDEV) return MoveFileNoReplaceByCopy(from, to);
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  if (MoveFileNoReplaceByLink(from, to)) return true;
  if (errno == EXDEV) return MoveFileNoReplaceByCopy(from, to);
  return false;
}

void RemoveTreeNoFollow(const std::filesystem::path& folder) {
  struct stat status;
  if (::lstat(folder.c_str(), &status) != 0) return;
  if (S_ISLNK(status.st_mode)) {
    ::unlink(folder.c_str());
    return;
  }
  if (!S_ISDIR(status.st_mode)) return;
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return;
  RemoveFolderContent(handle);
  ::rmdir(folder.c_str());
}

namespace {

ReplaceResult Replace(const std::filesystem::path& path, const void* bytes, std::size_t length, bool sync) {
  std::filesystem::path target = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }

  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
    return ReplaceResult::NotOpened;
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) return ReplaceResult::NotOpened;

  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int file = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (file < 0) return ReplaceResult::NotOpened;
  ::fchmod(file, exists ? (existing.st_mode & 07777) : NewFileMode());

  bool written = WriteAll(file, bytes, length) && (!sync || SyncToDisk(file, target));
  int cause = written ? 0 : errno;  // the first failure
  if (::close(file) != 0 && written) {
    written = false;
    cause = errno;
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    cause = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    errno = cause;
    return ReplaceResult::NotWritten;
  }
  return ReplaceResult::Written;
}

}  // namespace

ReplaceResult ReplaceFileContent(const std::filesystem::path& path, const void* bytes, std::size_t length) {
  return Replace(path, bytes, length, true);
}

ReplaceResult ReplaceFileContentLater(const std::filesystem::path& path, const void* bytes, std::size_t length) {
  return Replace(path, bytes, length, false);
}

bool SyncFileSystemsOf(const std::vector<std::filesystem::path>& paths) {
  std::vector<dev_t> synced;
  for (const std::filesystem::path& path : paths) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat status;
    bool ok = ::fstat(handle, &status) == 0;
    if (ok && std::find(synced.begin(), synced.end(), status.st_dev) == synced.end()) {
      ok = ::syncfs(handle) == 0;
      synced.push_back(status.st_dev);
    }
    ::close(handle);
    if (!ok) return false;
  }
  std::lock_guard lock(g_syncObserverMutex);
  if (g_syncObserver)
    for (const std::filesystem::path& path : paths) g_syncObserver(path);
  return true;
}

namespace {

// A new file's bytes are written under "." + its name + this mark + six
// random letters or digits, and only then take the name.
constexpr char kUnfinishedMark[] = ".new-";
constexpr std::size_t kUnfinishedMarkLength = sizeof kUnfinishedMark - 1;
constexpr std::size_t kRandomLength = 6;  // mkostemp's "XXXXXX"
// The part of the name kept in the hidden name, so that the marks still fit
// in the 255 bytes a name may have.
constexpr std::size_t kKeptNameLength = 255 - 1 - kUnfinishedMarkLength - kRandomLength;
// A file removed by RemoveUnfinishedNewFiles between its making and its lock
// is made again; this often means something else is wrong.
constexpr int kMaxUnfinishedDraws = 100;

bool IsAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsUnfinishedName(const std::string& name) {
  const std::size_t tail = kUnfinishedMarkLength + kRandomLength;
  if (name.size() < 2 + tail || name.front() != '.') return false;
  const std::size_t mark = name.size() - tail;
  return name.compare(mark, kUnfinishedMarkLength, kUnfinishedMark) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(mark + kUnfinishedMarkLength), name.end(),
                     IsAsciiLetterOrDigit);
}

// A new hidden file beside the path, open and locked (the lock tells
// RemoveUnfinishedNewFiles that it is still being written); -1 when none can
// be made, errno telling why.
int MakeUnfinishedFile(const std::filesystem::path& path, std::string& name) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string kept = path.filename().string();
  if (kept.size() > kKeptNameLength) kept.resize(kKeptNameLength);
  for (int draw = 0; draw < kMaxUnfinishedDraws; ++draw) {
    name = (folder / ("." + kept + kUnfinishedMark + std::string(kRandomLength, 'X'))).string();
    const int file = ::mkostemp(name.data(), O_CLOEXEC);
    if (file < 0) return -1;
    // Still under its name once locked: nobody took it for a leftover in between.
    struct stat status;
    if (::flock(file, LOCK_EX) == 0 && ::fstat(file, &status) == 0 && status.st_nlink > 0) return file;
    ::close(file);
  }
  errno = EAGAIN;
  return -1;
}

std::atomic<int (*)(int)> g_folderSync{nullptr};

// Whether the folder holding the path is on the disk with its names; a
// file system that offers no sync of a folder (some network and FUSE file
// systems answer EINVAL or ENOTSUP) has nothing more to write, the files
// being synced each on its own. False with errno otherwise.
bool SyncFolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return false;
  int (*const sync)(int) = g_folderSync.load();
  const int synced = sync ? sync(handle) : ::fsync(handle);
  const int cause = errno;
  ::close(handle);
  // ENOTSUP is EOPNOTSUPP on Linux.
  if (synced == 0 || cause == EINVAL || cause == ENOTSUP) return true;
  errno = cause;
  return false;
}

}  // namespace

NewFileResult WriteNewFile(const std::filesystem::path& path, const void* bytes, std::size_t length,
                           unsigned permissions) {
  // A name already taken costs no write; one taken meanwhile is still kept by the move.
  struct stat existing;
  if (::lstat(path.c_str(), &existing) == 0) return NewFileResult::Exists;
  if (errno != ENOENT) return NewFileResult::NotOpened;
  std::string unfinished;
  const int file = MakeUnfinishedFile(path, unfinished);
  if (file < 0) return NewFileResult::NotOpened;
  ::fchmod(file, static_cast<mode_t>(permissions) & 07777 & ~Umask());
  NewFileResult result = NewFileResult::NotWritten;
  int cause = 0;  // why the file is not written
  bool placed = false;
  if (WriteAll(file, bytes, length) && SyncToDisk(file, path)) {
    placed = MoveFileNoReplace(unfinished, path);
    if (placed)
      result = NewFileResult::Written;
    else if (errno == EEXIST)
      result = NewFileResult::Exists;
  }
  if (result == NewFileResult::NotWritten) cause = errno;
  if (!placed) ::unlink(unfinished.c_str());
  // The name is on the disk too, or the file goes again. The lock goes with
  // the handle, once the file has its name.
  if (placed && !SyncFolderOf(path)) {
    result = NewFileResult::NotWritten;
    cause = errno;
  }
  if (::close(file) != 0 && placed && result == NewFileResult::Written) {
    result = NewFileResult::NotWritten;
    cause = errno;
  }
  if (placed && result != NewFileResult::Written) ::unlink(path.c_str());
  if (result == NewFileResult::NotWritten) errno = cause != 0 ? cause : EIO;
  return result;
}

void SetFolderSyncForTests(int (*sync)(int folder)) { g_folderSync = sync; }

void RemoveUnfinishedNewFiles(const std::filesystem::path& folder) {
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  DIR* listing = ::fdopendir(handle);
  if (!listing) {
    ::close(handle);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing))
    if (IsUnfinishedName(entry->d_name)) names.push_back(entry->d_name);
  const int at = ::dirfd(listing);
  for (const std::string& name : names) {
    const int file = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) continue;
    // Only a plain file no writer holds, and only while the name is still that file's.
    struct stat opened, named;
    if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
      ::unlinkat(at, name.c_str(), 0);
    ::close(file);
  }
  ::closedir(listing);
}

}  // namespace vellamora

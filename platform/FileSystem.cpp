#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The permission bits a newly created file gets in this process, read once:
// the program never changes its umask.
mode_t ReadNewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 0644;
}

mode_t NewFileMode() {
  static const mode_t mode = ReadNewFileMode();
  return mode;
}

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
    if (written <= 0) return false;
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
  if (exists && (!S_ISREG(existing.st_mode) || ::access(target.c_str(), W_OK) != 0)) return ReplaceResult::NotOpened;

  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int file = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (file < 0) return ReplaceResult::NotOpened;
  ::fchmod(file, exists ? (existing.st_mode & 07777) : NewFileMode());

  const bool written = WriteAll(file, bytes, length) && (!sync || SyncToDisk(file, target));
  if (::close(file) != 0 || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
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

NewFileResult WriteNewFile(const std::filesystem::path& path, const void* bytes, std::size_t length,
                           unsigned permissions) {
  const int file =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (file < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::NotOpened;
  const bool written = WriteAll(file, bytes, length) && SyncToDisk(file, path);
  if (::close(file) != 0 || !written) {
    ::unlink(path.c_str());
    return NewFileResult::NotWritten;
  }
  return NewFileResult::Written;
}

}  // namespace vellamora

/*
 * Writes a file so that readers see either the old content or the complete new one, and reads side
 * files under limits on kind and size. Writing goes through a temporary file that is renamed at
 * the end; reading opens first and then judges the open file. A separate check tells whether a
 * name stays within its folder.
 */
#include "project/PrivateFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Utf8.h"

namespace vellamora {

bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  // Placed beside the target because a rename cannot cross file systems.
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());  // made with mode 0600
  if (fd < 0) return false;
  bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  // A write may take fewer bytes than asked, so the loop continues from the count done.
  for (std::size_t done = 0; done < bytes.size() && written;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      written = false;
    else
      done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so the final name does not come to stand for unwritten data. The
  // call stands left of && so that it, like the close below, runs even after a failure.
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool IsPlainFileName(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  // The explicit length of 4 brings the zero character into the set.
  return name.find_first_of(std::wstring_view(L"/\\:\0", 4)) == std::wstring_view::npos;
}

SideFileContent ReadSideFile(const std::filesystem::path& path, std::uint64_t maxBytes, bool followLinks) {
  const std::wstring name = Utf8ToWide(path.string());
  SideFileContent content;
  const auto refuse = [&](std::wstring why) {
    content.read = SideFileRead::kRefused;
    content.bytes.clear();
    content.refusal = std::move(why);
  };
  // O_NOFOLLOW refuses a link in the last place; O_NONBLOCK keeps a planted pipe from hanging the open.
  const int fd = ::open(path.c_str(), O_RDONLY | (followLinks ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is no refusal: the content goes back as it was constructed.
    if (errno == ENOENT) return content;
    refuse(errno == ELOOP ? L"The project's file " + name + L" is a link; only plain files are read."
                          : L"The project's file " + name + L" cannot be read.");
    return content;
  }
  struct stat status {};
  // Asks the open descriptor, not the path, so the file checked is the file read. The size test
  // then comes before the buffer is allocated.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    refuse(L"The project's file " + name + L" is not a plain file.");
  } else if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
    refuse(L"The project's file " + name + L" has " + std::to_wstring(status.st_size) + L" bytes, more than the " +
           std::to_wstring(maxBytes) + L" it may have.");
  } else {
    content.read = SideFileRead::kRead;
    std::string& bytes = content.bytes;
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A file that shrank while it was read is not whole.
    if (done != static_cast<std::size_t>(status.st_size)) refuse(L"The project's file " + name + L" cannot be read.");
  }
  ::close(fd);
  return content;
}

}  // namespace vellamora

#include "transport/StoredMessageIds.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/Utf8.h"

namespace vellamora {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// "%", and every byte that would end a field or a line (or hide in one), as
// "%" and two hex digits; every other byte as it is.
std::string Escaped(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      text += '%';
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 0xF];
    } else {
      text += c;
    }
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes an escaped field stands for; nothing when it is no escaped field.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return bytes;
}

// Splits a whole line of the record into its escaped id and its mailbox;
// false for a line of another form.
bool SplitLine(std::string_view line, std::string_view& id, std::string_view& mailbox) {
  const std::size_t tab = line.find('\t');
  if (tab == 0 || tab == std::string_view::npos) return false;
  id = line.substr(0, tab);
  mailbox = line.substr(tab + 1);
  return true;
}

// A line cut off by a write that failed is ended with this mark before the
// next line is added, so that it stays a line of no mailbox: a mailbox's
// fields never hold a bare CR.
constexpr char kCutLineEnd[] = "\r\n";

// Reads the file a piece at a time and calls visit(line) for every whole
// line, without its line feed. A line longer than any line of ours (kMaxLine
// bytes) is no line of any mailbox and is passed over unread. Returns
// whether the file ends in a line cut off while it was written (without its
// line feed), or nothing with errno when reading failed.
template <typename Visit>
std::optional<bool> ForEachLine(int fd, Visit visit) {
  std::string pending;
  bool overlong = false;  // the line so far is too long to be one of ours
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    std::string_view piece(buffer, static_cast<std::size_t>(got));
    for (;;) {
      const std::size_t end = piece.find('\n');
      const std::string_view part = piece.substr(0, end);
      if (!overlong && pending.size() + part.size() > StoredMessageIds::kMaxLine) {
        overlong = true;
        pending.clear();
      }
      if (end == std::string_view::npos) {
        if (!overlong) pending.append(part);
        break;
      }
      if (!overlong) {
        if (pending.empty()) {
          visit(part);
        } else {
          pending.append(part);
          visit(std::string_view(pending));
        }
      }
      pending.clear();
      overlong = false;
      piece.remove_prefix(end + 1);
    }
  }
  return !pending.empty() || overlong;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Opens the record itself: never through a link planted at its name, and
// never a folder or anything else that is no plain file. -1 with errno when
// it cannot be; with flags holding O_CREAT a missing record is made.
// Each open holds the record locked, so that another running program that
// receives into the folder neither appends to a record while it is being
// written anew nor appends to the one it replaced.
int OpenRecord(const std::filesystem::path& path, int flags) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      const int error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      errno = error;
      return -1;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    // Replaced while this waited for the lock: the file at the name is another.
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == status.st_dev && named.st_ino == status.st_ino) return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now; false with errno when the close reported a failed write.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

StoredMessageIds::StoredMessageIds(std::filesystem::path folder, const std::wstring& server, int port,
                                   const std::wstring& login)
    : path_(std::move(folder) / kStoredIdsFileName) {
  // Host names are the same in any letter case; a login is not. The port
  // tells apart two servers on one host, each with a mailbox of that login.
  std::string host = WideToUtf8(server);
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  mailbox_ = Escaped(host) + "\t" + std::to_string(port) + "\t" + Escaped(WideToUtf8(login));
}

bool StoredMessageIds::Fail(int systemError) {
  usable_ = false;
  if (!failure_) failure_ = StoredIdsFailure{systemError, path_};
  return false;
}

bool StoredMessageIds::Load(const std::unordered_set<std::string>& listed) {
  ids_.clear();
  unlistedSeen_ = false;
  cutOff_ = false;
  // A server or login so long that its lines would pass for no one's is no mailbox there can be.
  usable_ = mailbox_.size() <= kMaxLine / 2;
  if (!usable_) return false;
  FileDescriptor record(OpenRecord(path_, O_RDONLY));
  if (record.Get() < 0) {
    // No record, or no folder to hold one (nor any message).
    if (errno == ENOENT || errno == ENOTDIR) return true;
    return Fail(errno);
  }
  const std::optional<bool> endsCut = ForEachLine(record.Get(), [&](std::string_view line) {
    std::string_view id;
    std::string_view mailbox;
    if (!SplitLine(line, id, mailbox) || mailbox != mailbox_) return;
    const std::optional<std::string> bytes = Unescaped(id);
    if (!bytes) return;
    if (listed.count(*bytes))
      ids_.insert(*bytes);
    else
      unlistedSeen_ = true;
  });
  if (!endsCut) {
    ids_.clear();
    return Fail(errno);
  }
  // A line cut off by a write that failed is ended before the next is added.
  cutOff_ = *endsCut;
  return true;
}

bool StoredMessageIds::Contains(std::string_view id) const { return ids_.count(std::string(id)) != 0; }

bool StoredMessageIds::Add(std::string_view id) {
  if (!usable_ || id.empty() || id.size() > kMaxId) return false;
  if (!ids_.emplace(id).second) return true;
  std::string line = cutOff_ ? kCutLineEnd : "";
  line.append(Escaped(id)).append("\t").append(mailbox_).append("\n");
  // Appended, never rewritten: a job that ends at any point keeps what it noted.
  FileDescriptor record(OpenRecord(path_, O_WRONLY | O_APPEND | O_CREAT));
  if (record.Get() < 0) return Fail(errno);
  // A line written in part ends in no line feed: the next one starts on a line of its own.
  cutOff_ = true;
  if (!WriteAll(record.Get(), line) || !record.Close()) return Fail(errno);
  cutOff_ = false;
  return true;
}

bool StoredMessageIds::KeepOnly(const std::unordered_set<std::string>& kept) {
  if (!usable_) return true;
  bool dropsSome = unlistedSeen_;
  for (const std::string& id : ids_) dropsSome = dropsSome || kept.count(id) == 0;
  if (!dropsSome) return true;
  FileDescriptor record(OpenRecord(path_, O_RDONLY));
  if (record.Get() < 0) return Fail(errno);
  // The record is written anew beside itself and then put in its place, so
  // that a failure at any point leaves it as it was; the new one keeps the
  // old one's permissions.
  struct stat status {};
  if (::fstat(record.Get(), &status) != 0) return Fail(errno);
  std::string temporary = path_.string() + ".XXXXXX";
  FileDescriptor fresh(::mkstemp(temporary.data()));
  if (fresh.Get() < 0) return Fail(errno);
  int error = 0;  // the first failure
  const auto failed = [&] {
    if (error == 0) error = errno != 0 ? errno : EIO;
  };
  if (::fchmod(fresh.Get(), status.st_mode & 07777) != 0) failed();
  std::string lines;
  const auto flush = [&] {
    if (error == 0 && !WriteAll(fresh.Get(), lines)) failed();
    lines.clear();
  };
  const std::optional<bool> read = ForEachLine(record.Get(), [&](std::string_view line) {
    // A line cut off names no message whole, and the ids this mailbox no longer has go.
    if (!line.empty() && line.back() == '\r') return;
    std::string_view id;
    std::string_view mailbox;
    if (SplitLine(line, id, mailbox) && mailbox == mailbox_) {
      const std::optional<std::string> bytes = Unescaped(id);
      if (bytes && kept.count(*bytes) == 0) return;
    }
    lines.append(line).append("\n");
    if (lines.size() >= (1u << 16)) flush();
  });
  if (!read) failed();
  flush();
  if (error == 0 && ::fsync(fresh.Get()) != 0) failed();
  if (!fresh.Close()) failed();
  if (error == 0 && ::rename(temporary.c_str(), path_.c_str()) != 0) failed();
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Fail(error);
  }
  std::erase_if(ids_, [&](const std::string& id) { return kept.count(id) == 0; });
  unlistedSeen_ = false;
  cutOff_ = false;
  return true;
}

}  // namespace vellamora

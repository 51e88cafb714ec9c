#include "transport/StoredMessageIds.h"

#include <fcntl.h>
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

// Reads the file a piece at a time and calls visit(line) for every whole
// line, without its line feed; a last line without one was cut off while it
// was written and is given to cut(line). False with errno when reading failed.
template <typename Visit, typename Cut>
bool ForEachLine(int fd, Visit visit, Cut cut) {
  std::string pending;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    std::string_view piece(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
      if (pending.empty()) {
        visit(piece.substr(0, end));
      } else {
        pending.append(piece.substr(0, end));
        visit(std::string_view(pending));
        pending.clear();
      }
      piece.remove_prefix(end + 1);
    }
    pending.append(piece);
  }
  if (!pending.empty()) cut(std::string_view(pending));
  return true;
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
int OpenRecord(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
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
  usable_ = true;
  FileDescriptor record(OpenRecord(path_, O_RDONLY));
  if (record.Get() < 0) {
    // No record, or no folder to hold one (nor any message).
    if (errno == ENOENT || errno == ENOTDIR) return true;
    return Fail(errno);
  }
  const bool read = ForEachLine(
      record.Get(),
      [&](std::string_view line) {
        std::string_view id;
        std::string_view mailbox;
        if (!SplitLine(line, id, mailbox) || mailbox != mailbox_) return;
        const std::optional<std::string> bytes = Unescaped(id);
        if (!bytes) return;
        if (listed.count(*bytes))
          ids_.insert(*bytes);
        else
          unlistedSeen_ = true;
      },
      // A line cut off by a write that failed is ended before the next is added.
      [&](std::string_view) { cutOff_ = true; });
  if (!read) {
    ids_.clear();
    return Fail(errno);
  }
  return true;
}

bool StoredMessageIds::Contains(std::string_view id) const { return ids_.count(std::string(id)) != 0; }

bool StoredMessageIds::Add(std::string_view id) {
  if (!usable_ || id.empty()) return false;
  if (!ids_.emplace(id).second) return true;
  std::string line = cutOff_ ? "\n" : "";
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

bool StoredMessageIds::KeepOnly(const std::unordered_set<std::string>& listed) {
  if (!usable_ || !unlistedSeen_) return true;
  FileDescriptor record(OpenRecord(path_, O_RDONLY));
  if (record.Get() < 0) return Fail(errno);
  // The record is written anew beside itself and then put in its place, so
  // that a failure at any point leaves it as it was.
  std::string temporary = path_.string() + ".XXXXXX";
  FileDescriptor fresh(::mkstemp(temporary.data()));  // made with mode 0600
  if (fresh.Get() < 0) return Fail(errno);
  bool written = true;
  int error = 0;
  std::string kept;
  const auto flush = [&](bool always) {
    if (written && (always || kept.size() >= (1u << 16))) {
      written = WriteAll(fresh.Get(), kept);
      if (!written) error = errno;
      kept.clear();
    }
  };
  const bool read = ForEachLine(
      record.Get(),
      [&](std::string_view line) {
        std::string_view id;
        std::string_view mailbox;
        if (SplitLine(line, id, mailbox) && mailbox == mailbox_) {
          const std::optional<std::string> bytes = Unescaped(id);
          if (bytes && listed.count(*bytes) == 0) return;
        }
        kept.append(line).append("\n");
        flush(false);
      },
      // A line cut off names no message whole: it goes.
      [](std::string_view) {});
  if (!read) error = errno;
  flush(true);
  if (read && written && ::fsync(fresh.Get()) != 0) {
    written = false;
    error = errno;
  }
  if (!fresh.Close() && written && read) {
    written = false;
    error = errno;
  }
  if (!read || !written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    if (read && written) error = errno;
    ::unlink(temporary.c_str());
    return Fail(error);
  }
  std::erase_if(ids_, [&](const std::string& id) { return listed.count(id) == 0; });
  unlistedSeen_ = false;
  cutOff_ = false;
  return true;
}

}  // namespace vellamora

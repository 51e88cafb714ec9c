#include "transport/StoredMessageIds.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Utf8.h"
#include "transport/StoredMessages.h"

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

enum class LineKind {
  kOther,       // another mailbox's, or of another form
  kSized,       // the mailbox's, with the message's size (and its fingerprint, when it has one)
  kWithoutSize  // the mailbox's as the version before sizes wrote it
};

// What a line of the mailbox says of its message.
struct RecordLine {
  std::string id;
  std::uint32_t size = 0;
  std::string_view fingerprint;  // in the line; empty when it has none
};

bool IsFingerprint(std::string_view text) {
  return text.size() == kFingerprintLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What a whole line of the record is to the mailbox; for one of its lines,
// what the line says of the message (as far as it says it).
LineKind KindOf(std::string_view line, std::string_view mailbox, RecordLine& noted) {
  const std::size_t tab = line.find('\t');
  if (tab == 0 || tab == std::string_view::npos) return LineKind::kOther;
  std::string_view rest = line.substr(tab + 1);
  if (!rest.starts_with(mailbox)) return LineKind::kOther;
  rest.remove_prefix(mailbox.size());
  LineKind kind = LineKind::kWithoutSize;
  noted.fingerprint = {};
  if (!rest.empty()) {
    // A tab and at most ten digits, no more than the largest size; then, it may be, a tab and the fingerprint.
    if (rest.front() != '\t') return LineKind::kOther;
    rest.remove_prefix(1);
    const std::size_t end = rest.find('\t');
    const std::string_view digits = rest.substr(0, end);
    if (digits.empty() || digits.size() > 10) return LineKind::kOther;
    std::uint64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return LineKind::kOther;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return LineKind::kOther;
    if (end != std::string_view::npos) {
      noted.fingerprint = rest.substr(end + 1);
      if (!IsFingerprint(noted.fingerprint)) return LineKind::kOther;
    }
    noted.size = static_cast<std::uint32_t>(value);
    kind = LineKind::kSized;
  }
  std::optional<std::string> bytes = Unescaped(line.substr(0, tab));
  if (!bytes) return LineKind::kOther;
  noted.id = std::move(*bytes);
  return kind;
}

// Whether the listing names the id with that size.
bool ListedWithSize(const ListedIds& listed, const std::string& id, std::uint32_t size) {
  const auto found = listed.find(id);
  return found != listed.end() && found->second == size;
}

// A line cut off by a write that failed (here or in another program that
// receives into the folder) is ended with this mark before the next line is
// added, so that it stays a line of no mailbox: a mailbox's fields never
// hold a bare CR.
constexpr char kCutLineEnd[] = "\r\n";

// Reads the file a piece at a time and calls visit(line) for every whole
// line, without its line feed. A line longer than any line of ours (kMaxLine
// bytes) is no line of any mailbox and is passed over unread, and so is a
// last line cut off while it was written (without its line feed). False
// with errno when reading failed.
template <typename Visit>
bool ForEachLine(int fd, Visit visit) {
  std::string pending;
  bool overlong = false;  // the line so far is too long to be one of ours
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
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

// Takes the record's lock, waiting until the deadline at most; false with
// errno (EWOULDBLOCK when another held it all that time).
bool LockBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  std::chrono::milliseconds pause(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      errno = EWOULDBLOCK;
      return false;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// Opens the record itself: never through a link planted at its name, and
// never a folder or anything else that is no plain file. -1 with errno when
// it cannot be; with flags holding O_CREAT a missing record is made.
// Each open holds the record locked, so that another running program that
// receives into the folder neither appends to a record while it is being
// written anew nor appends to the one it replaced; a lock held by another
// past the wait is EWOULDBLOCK.
int OpenRecord(const std::filesystem::path& path, int flags, int lockWaitMilliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMilliseconds);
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
    if (!LockBefore(fd, deadline)) {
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

// Whether the name is one of the record's copies being written anew (the
// record's name, a dot and the six letters or digits mkstemp chose).
bool IsRecordCopyName(std::string_view name) {
  const std::string_view stem = std::string_view(kStoredIdsFileName);
  if (name.size() != stem.size() + 7 || !name.starts_with(stem) || name[stem.size()] != '.') return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()) + 1, name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Removes from the folder the copies of the record that a rewrite killed
// before its end left: only plain files of that name, and only while the
// record's lock is held, when no rewrite is under way (a rewrite holds the
// lock from its copy's making to its renaming). Best effort: a copy that
// stays is only room lost.
void RemoveLeftoverCopies(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (!IsRecordCopyName(entry->path().filename().native())) continue;
    std::error_code kind;
    if (entry->symlink_status(kind).type() == std::filesystem::file_type::regular) ::unlink(entry->path().c_str());
  }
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
                                   const std::wstring& login, int lockWaitMilliseconds)
    : path_(std::move(folder) / kStoredIdsFileName), lockWaitMilliseconds_(std::max(lockWaitMilliseconds, 0)) {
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

int StoredMessageIds::Open(int flags) const { return OpenRecord(path_, flags, lockWaitMilliseconds_); }

bool StoredMessageIds::Load(const ListedIds& listed) {
  ids_.clear();
  earlier_.clear();
  staleSeen_ = false;
  // A server or login so long that its lines would pass for no one's is no mailbox there can be.
  usable_ = mailbox_.size() <= kMaxLine / 2;
  if (!usable_) return false;
  FileDescriptor record(Open(O_RDONLY));
  if (record.Get() < 0) {
    // No record, or no folder to hold one (nor any message).
    if (errno == ENOENT || errno == ENOTDIR) return true;
    return Fail(errno);
  }
  RemoveLeftoverCopies(path_.parent_path());
  RecordLine noted;
  const bool read = ForEachLine(record.Get(), [&](std::string_view line) {
    const LineKind kind = KindOf(line, mailbox_, noted);
    if (kind == LineKind::kOther) return;
    // Only an id with the size listed now is the same message at once; a
    // line of another size or none may name a message deleted since, its id
    // given again, and is kept for the header's word.
    if (kind == LineKind::kSized && ListedWithSize(listed, noted.id, noted.size)) {
      ids_.emplace(noted.id, noted.size);
      return;
    }
    // A line of the version before sizes stays while its message is listed
    // (KeepOnly): a mailbox kept on the server is counted by it.
    if (kind != LineKind::kWithoutSize || !listed.count(noted.id)) staleSeen_ = true;
    if (!listed.count(noted.id)) return;
    EarlierNote& earlier = earlier_[noted.id];
    if (kind == LineKind::kWithoutSize) earlier.withoutSize = true;
    if (noted.fingerprint.empty())
      earlier.withoutFingerprint = true;
    else if (std::find(earlier.fingerprints.begin(), earlier.fingerprints.end(), noted.fingerprint) ==
             earlier.fingerprints.end())
      earlier.fingerprints.emplace_back(noted.fingerprint);
  });
  if (!read) {
    ids_.clear();
    earlier_.clear();
    return Fail(errno);
  }
  for (const auto& entry : ids_) {
    const auto found = earlier_.find(entry.first);
    if (found == earlier_.end()) continue;
    // A line of the version before sizes beside one that proves the message: the rewrite drops it.
    if (found->second.withoutSize) staleSeen_ = true;
    earlier_.erase(found);
  }
  return true;
}

bool StoredMessageIds::Contains(std::string_view id) const { return ids_.count(std::string(id)) != 0; }

const EarlierNote* StoredMessageIds::Earlier(std::string_view id) const {
  const auto found = earlier_.find(std::string(id));
  return found == earlier_.end() ? nullptr : &found->second;
}

bool StoredMessageIds::Add(std::string_view id, std::uint32_t size, std::string_view fingerprint) {
  if (!usable_ || id.empty() || id.size() > kMaxId) return false;
  const auto [noted, added] = ids_.emplace(std::string(id), size);
  if (!added) return true;
  std::string line = Escaped(id);
  line.append("\t").append(mailbox_).append("\t").append(std::to_string(size));
  if (IsFingerprint(fingerprint)) line.append("\t").append(fingerprint);
  line.append("\n");
  // Appended, never rewritten: a job that ends at any point keeps what it noted.
  FileDescriptor record(Open(O_RDWR | O_APPEND | O_CREAT));
  bool written = record.Get() >= 0;
  if (written) {
    // A line another write left cut off (this one's or another program's)
    // is ended first, under the lock, so that this one starts a line of its own.
    struct stat status {};
    char last = '\n';
    written = ::fstat(record.Get(), &status) == 0 &&
              (status.st_size == 0 || ::pread(record.Get(), &last, 1, status.st_size - 1) == 1);
    if (written && last != '\n') line.insert(0, kCutLineEnd);
    written = written && WriteAll(record.Get(), line) && record.Close();
  }
  if (!written) {
    // A line written in part names nothing.
    ids_.erase(noted);
    return Fail(errno);
  }
  const auto earlier = earlier_.find(std::string(id));
  if (earlier != earlier_.end()) {
    // Proven now: its line of the version before sizes goes at the rewrite.
    if (earlier->second.withoutSize) staleSeen_ = true;
    earlier_.erase(earlier);
  }
  return true;
}

bool StoredMessageIds::KeepOnly(const ListedIds& kept) {
  if (!usable_) return false;
  bool dropsSome = staleSeen_;
  for (const auto& [id, size] : ids_) dropsSome = dropsSome || !ListedWithSize(kept, id, size);
  if (!dropsSome) return true;
  FileDescriptor record(Open(O_RDONLY));
  if (record.Get() < 0) return Fail(errno);
  RemoveLeftoverCopies(path_.parent_path());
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
  RecordLine noted;
  const bool read = ForEachLine(record.Get(), [&](std::string_view line) {
    // Of the mailbox's lines only those of messages kept, with their size,
    // stay, and those of the version before sizes that name a message kept
    // and not proven since; every other line stays as it stands.
    const LineKind kind = KindOf(line, mailbox_, noted);
    const bool stays = kind == LineKind::kOther ||
                       (kind == LineKind::kSized && ListedWithSize(kept, noted.id, noted.size)) ||
                       (kind == LineKind::kWithoutSize && kept.count(noted.id) && !ids_.count(noted.id));
    if (!stays) return;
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
  std::erase_if(ids_, [&](const auto& entry) { return !ListedWithSize(kept, entry.first, entry.second); });
  earlier_.clear();
  staleSeen_ = false;
  return true;
}

}  // namespace vellamora

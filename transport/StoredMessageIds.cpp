#include "transport/StoredMessageIds.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/Utf8.h"
#include "project/PrivateFile.h"

namespace vellamora {
namespace {

// Each line of the record: the id, a tab, the mailbox. Calls visit(id,
// mailbox, line) for every whole line; a last line without its line feed was
// cut off while it was written and counts for nothing.
template <typename Visit>
void ForEachLine(std::string_view bytes, Visit visit) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) return;
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos) continue;
    visit(line.substr(0, tab), line.substr(tab + 1), line);
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

StoredMessageIds::StoredMessageIds(std::filesystem::path folder, const std::wstring& server, const std::wstring& login)
    : path_(std::move(folder) / kStoredIdsFileName) {
  // Host names are the same in any letter case; a login is not.
  std::string host = WideToUtf8(server);
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  mailbox_ = host + "\t" + WideToUtf8(login);
}

void StoredMessageIds::Load() {
  ids_.clear();
  // A mailbox whose name would break a line is not recorded at all.
  usable_ = mailbox_.find_first_of("\r\n") == std::string::npos;
  if (!usable_) return;
  const SideFileContent record = ReadSideFile(path_, kMaxRecordBytes);
  if (record.read == SideFileRead::kRefused) {
    usable_ = false;
    return;
  }
  ForEachLine(record.bytes, [&](std::string_view id, std::string_view mailbox, std::string_view) {
    if (mailbox == mailbox_) ids_.emplace(id);
  });
  // A line cut off by a write that failed is ended before the next is added.
  cutOff_ = !record.bytes.empty() && record.bytes.back() != '\n';
}

bool StoredMessageIds::Contains(std::string_view id) const { return ids_.count(std::string(id)) != 0; }

bool StoredMessageIds::Add(std::string_view id) {
  if (!usable_ || id.empty() || id.find_first_of("\t\r\n") != std::string_view::npos) return false;
  if (!ids_.emplace(id).second) return true;
  std::string line = cutOff_ ? "\n" : "";
  line.append(id).append("\t").append(mailbox_).append("\n");
  // Appended, never rewritten: a job that ends at any point keeps what it noted.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, line);
  const bool closed = ::close(fd) == 0;
  if (written && closed) cutOff_ = false;
  return written && closed;
}

void StoredMessageIds::KeepOnly(const std::unordered_set<std::string>& listed) {
  if (!usable_) return;
  bool dropsSome = false;
  for (const std::string& id : ids_) dropsSome = dropsSome || listed.count(id) == 0;
  if (!dropsSome) return;
  const SideFileContent record = ReadSideFile(path_, kMaxRecordBytes);
  if (record.read != SideFileRead::kRead) return;
  std::string kept;
  ForEachLine(record.bytes, [&](std::string_view id, std::string_view mailbox, std::string_view line) {
    if (mailbox == mailbox_ && listed.count(std::string(id)) == 0) return;
    kept.append(line).append("\n");
  });
  if (!WritePrivateFile(path_, kept)) return;
  std::erase_if(ids_, [&](const std::string& id) { return listed.count(id) == 0; });
  cutOff_ = false;
}

}  // namespace vellamora

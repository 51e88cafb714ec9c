#pragma once
// Which messages of a mailbox are stored already: the unique ids the POP3
// server gives them (UIDL), kept in a hidden file of the receive folder
// beside the stored messages, one line per message: the id, a tab and the
// mailbox (server, tab, port, tab, login), each with "%", tabs, line breaks
// and the other control characters written as "%" and two hex digits. A
// message left on the server is then stored once however often the mail is
// received, also across sessions that were lost, and it still counts as
// stored once the filtering job has moved its file on. The record goes with
// the folder, not with a project: projects that receive one mailbox into one
// folder share it, projects that receive others into it keep their lines
// beside, and a new folder starts empty. Lines of another form (those of
// earlier versions, which did not tell the ports apart) belong to no mailbox
// and are kept as they stand. The record is locked while it is read or
// written, for another running program that receives into the folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vellamora {

// The record's name in the receive folder; the leading "." keeps it out of
// the stored-mail lists, as the filtering job's own bookkeeping.
inline constexpr char kStoredIdsFileName[] = ".received-ids";

// Why the record could not be used: the system's error number; the record's path.
struct StoredIdsFailure {
  int systemError = 0;
  std::filesystem::path path;
};

class StoredMessageIds {
 public:
  // The record of the mailbox on that server and port under that login, in the folder.
  StoredMessageIds(std::filesystem::path folder, const std::wstring& server, int port, const std::wstring& login);

  // Reads which of the listed ids the record holds for the mailbox; the
  // others are of no use to this session, so the record may be of any size.
  // False when the record cannot be read: it then holds none, is not
  // written, and Failure() says why.
  bool Load(const std::unordered_set<std::string>& listed);
  bool Contains(std::string_view id) const;
  // Notes the id of a message whose file is written, in the record on disk
  // at once. False when it could not be noted: nothing more is written to
  // the record in this session, and Failure() says why (an id longer than
  // kMaxId is not noted either, and is no failure of the record's).
  bool Add(std::string_view id);
  // Keeps of the mailbox's ids only those of messages still on the server
  // (those listed, less those deleted since), so that the record grows no
  // larger than the mailbox and an id the server gives again to new mail
  // names nothing stored; the lines of other mailboxes stay. False when the
  // record could not be written anew (it then stays as it was, and Failure()
  // says why).
  bool KeepOnly(const std::unordered_set<std::string>& kept);

  std::size_t Size() const { return ids_.size(); }
  // No line of ours is longer: an id longer than kMaxId is not recorded, and
  // a longer line of the record is no mailbox's.
  static constexpr std::size_t kMaxId = 4096;
  static constexpr std::size_t kMaxLine = 64 * 1024;
  // The first failure of this session, if any.
  const std::optional<StoredIdsFailure>& Failure() const { return failure_; }

 private:
  bool Fail(int systemError);

  std::filesystem::path path_;
  std::string mailbox_;  // the escaped server (letters in lower case), tab, port, tab, escaped login; UTF-8
  std::unordered_set<std::string> ids_;
  bool usable_ = false;
  bool unlistedSeen_ = false;  // the record holds ids of the mailbox the server no longer lists
  bool cutOff_ = false;        // the record ends in a line cut off
  std::optional<StoredIdsFailure> failure_;
};

}  // namespace vellamora

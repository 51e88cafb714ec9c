#pragma once
// Which messages of a mailbox are stored already: the unique ids the POP3
// server gives them (UIDL), kept in a hidden file of the receive folder
// beside the stored messages, one line per message: the id, a tab, the
// mailbox (server, tab, port, tab, login), a tab, the message's size as the
// server listed it (LIST) and, when the message has one, a tab and its
// fingerprint (MessageFingerprint, transport/StoredMessages.h); the id and
// the mailbox's fields with "%", tabs, line breaks and the other control
// characters written as "%" and two hex digits. A message left on the
// server is then stored once however often the mail is received, also
// across sessions that were lost, and it still counts as stored once the
// filtering job has moved its file on. An id counts at once only with its
// size: a server may give the id of a message deleted (by this program or
// another) to new mail. An id listed with another size, or noted without
// one, is the same message only when its header says so (the receive job
// reads it and compares fingerprints, see Earlier): a server that keeps its
// mail in an mbox file writes headers of its own into each message it has
// served, and an earlier version noted no sizes. The record goes with the
// folder, not with a project: projects that receive one mailbox into one
// folder share it, projects that receive others into it keep their lines
// beside, and a new folder starts empty. Lines of another form (those of
// still earlier versions, which did not tell the ports apart, and lines cut
// off by a write that failed) belong to no mailbox and are kept as they
// stand. The record is locked while it is read or written, for another
// running program that receives into the folder; a lock held longer than the
// wait the record is given makes the record unusable for the session.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vellamora {

// The record's name in the receive folder; the leading "." keeps it out of
// the stored-mail lists, as the filtering job's own bookkeeping.
inline constexpr char kStoredIdsFileName[] = ".received-ids";

// Why the record could not be used: the system's error number; the record's path.
struct StoredIdsFailure {
  int systemError = 0;
  std::filesystem::path path;
};

// The ids a server lists, each with its message's size as listed.
using ListedIds = std::unordered_map<std::string, std::uint32_t>;

// What the record says of a listed id it holds, but not with the size listed now.
struct EarlierNote {
  // The fingerprints of its lines that have one.
  std::vector<std::string> fingerprints;
  // A line of it has none: the message had no header to take one from, or
  // an earlier version noted it (with its size, or, before that, without).
  bool withoutFingerprint = false;
  // A line of it is of the version before sizes, which counted the id alone.
  bool withoutSize = false;
};

class StoredMessageIds {
 public:
  // The record of the mailbox on that server and port under that login, in
  // the folder; the record's lock is waited for at most lockWaitMilliseconds.
  StoredMessageIds(std::filesystem::path folder, const std::wstring& server, int port, const std::wstring& login,
                   int lockWaitMilliseconds);

  // Reads which of the listed ids the record holds for the mailbox, each
  // with the size listed, and what it holds of listed ids with another size
  // or none (Earlier); the others are of no use to this session, so the
  // record may be of any size. While it holds the record's lock it also
  // removes the copies a rewrite killed halfway left in the folder. False
  // when the record cannot be read (or stays locked): it then holds none, is
  // not written, and Failure() says why.
  bool Load(const ListedIds& listed);
  // Whether the message of that id is stored: the record holds the id with the size listed now.
  bool Contains(std::string_view id) const;
  // What the record holds of a listed id that it does not hold with the
  // size listed now; null when it holds nothing of it, or holds it with that size.
  const EarlierNote* Earlier(std::string_view id) const;
  // Notes the id of a message whose file is written (or that proved to be
  // one stored before), with its size as listed and its fingerprint (empty
  // when it has none), in the record on disk at once. False when it could
  // not be noted: nothing more is written to the record in this session, and
  // Failure() says why (an id longer than kMaxId is not noted either, and is
  // no failure of the record's).
  bool Add(std::string_view id, std::uint32_t size, std::string_view fingerprint);
  // Keeps of the mailbox's lines only those of messages still on the server
  // with the size listed (kept: those listed, less those deleted or about to
  // be), so that the record grows no larger than the mailbox and an id the
  // server gives again to new mail names nothing stored; the lines of other
  // mailboxes and of other forms stay. A line of another size, or of none,
  // goes with them: by now its message has been noted with the size listed,
  // or was taken for other mail. Contains() then holds of the kept
  // ids only. False when the record could not be written anew (it then stays
  // as it was, Contains() as before, and Failure() says why).
  bool KeepOnly(const ListedIds& kept);
  // Whether the record was read and nothing has failed since.
  bool Usable() const { return usable_; }

  std::size_t Size() const { return ids_.size(); }
  // No line of ours is longer: an id longer than kMaxId is not recorded, and
  // a longer line of the record is no mailbox's.
  static constexpr std::size_t kMaxId = 4096;
  static constexpr std::size_t kMaxLine = 64 * 1024;
  // The first failure of this session, if any.
  const std::optional<StoredIdsFailure>& Failure() const { return failure_; }

 private:
  bool Fail(int systemError);
  // The record opened with the flags and locked, or -1 with errno (EWOULDBLOCK when the lock stayed held).
  int Open(int flags) const;

  std::filesystem::path path_;
  std::string mailbox_;  // the escaped server (letters in lower case), tab, port, tab, escaped login; UTF-8
  int lockWaitMilliseconds_;
  // The ids proven stored, each with its size.
  ListedIds ids_;
  // Listed ids the record holds with another size or none, not yet proven.
  std::unordered_map<std::string, EarlierNote> earlier_;
  bool usable_ = false;
  // The record holds lines of the mailbox that prove nothing now: ids the
  // server no longer lists, lines of another size, lines without one.
  bool staleSeen_ = false;
  std::optional<StoredIdsFailure> failure_;
};

}  // namespace vellamora

#pragma once
// Which messages of a mailbox are stored already: the unique ids the POP3
// server gives them (UIDL), kept in a hidden file of the receive folder
// beside the stored messages, one line per message: the id, a tab and the
// mailbox (server, tab, login). A message left on the server is then stored
// once however often the mail is received, also across sessions that were
// lost, and it still counts as stored once the filtering job has moved its
// file on. The record goes with the folder, not with a project: projects that
// receive one mailbox into one folder share it, and a new folder starts empty.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vellamora {

// The record's name in the receive folder; the leading "." keeps it out of
// the stored-mail lists, as the filtering job's own bookkeeping.
inline constexpr char kStoredIdsFileName[] = ".received-ids";

class StoredMessageIds {
 public:
  // The record of the mailbox on that server under that login, in the folder.
  StoredMessageIds(std::filesystem::path folder, const std::wstring& server, const std::wstring& login);

  // Reads the ids the record holds for the mailbox. A record that cannot be
  // read (or is larger than any record grows) holds none and is not written:
  // every message is then stored, as without ids.
  void Load();
  bool Contains(std::string_view id) const;
  // Notes the id of a message whose file is written, in the record on disk
  // at once; false when it could not be noted.
  bool Add(std::string_view id);
  // Keeps of the mailbox's ids only those the server still lists, so that the
  // record grows no larger than the mailbox; the lines of other mailboxes stay.
  void KeepOnly(const std::unordered_set<std::string>& listed);

  std::size_t Size() const { return ids_.size(); }

  // A record larger than this is no record of ours.
  static constexpr std::size_t kMaxRecordBytes = 64u << 20;

 private:
  std::filesystem::path path_;
  std::string mailbox_;  // server (letters in lower case), tab, login; UTF-8
  std::unordered_set<std::string> ids_;
  bool usable_ = false;
  bool cutOff_ = false;  // the record ends in a line cut off
};

}  // namespace vellamora

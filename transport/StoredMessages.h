#pragma once
// The stored received messages: one raw file per message in the receive
// folder, named from the letters, digits, "_" and "-" of its From and Subject,
// its message number, five random characters and ".txt".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CPop3Mail;
class CProjectSettings;

namespace vellamora {

// The row a stored message has in the receiving and the filtering lists: From,
// To, Subject, Date, Sender and the size in KB. From, To, Subject and Sender
// are decoded from encoded words, Date stands as it came. A message without a
// Sender field shows the address of its Return-Path, the mailbox the receiving
// server took it from. The size is the byte count divided by 1024 and rounded
// up, so only an empty file shows 0.
std::vector<std::wstring> StoredMailRowCells(const CPop3Mail& mail, std::uintmax_t fileSize);

// Each of From and Subject gives at most this many characters to a name, so
// that a name stays far below the 255 bytes a file name may have.
inline constexpr std::size_t kMaxNamePartLength = 100;

// The project's ReceiveMailFolder, else the data folder's "Mail/Check". The
// folder is made when missing; a folder that cannot be made shows up later as
// a file that cannot be written.
std::filesystem::path ReceivedMailFolder(const CProjectSettings& settings);

// The project's FilteredMailFolder, else the data folder's "Mail/Filtered":
// where the filtering moves the stored messages it has handled, and the list
// of filtered mail shows them. Only the default is made when missing; a
// folder the project names is made by the job that writes there, once the
// user has agreed.
std::filesystem::path FilteredMailFolder(const CProjectSettings& settings);

// How many hex digits a message's fingerprint has.
inline constexpr std::size_t kFingerprintLength = 32;
// What tells a message from others whatever a server writes into its header
// as it keeps it (a server that keeps its mail in an mbox file adds X-UID,
// Status and the like once it has served it): kFingerprintLength lower-case
// hex digits of a digest of its Message-ID, Date, From and Subject fields
// (the first of each, as they stand, their blanks and line folds taken as
// one blank), read from the header at the text's start. None when the header
// has neither a Message-ID nor a Date: without them, two messages of one
// sender and subject look alike.
std::optional<std::string> MessageFingerprint(std::string_view text);
// The fingerprints of the messages stored in the folders: their plain files
// whose names do not begin with ".", each read up to the end of its header
// (at most its first MiB). A folder that cannot be read adds none.
std::unordered_set<std::string> StoredMessageFingerprints(const std::vector<std::filesystem::path>& folders);

// The name up to its random part: the name characters of From and of Subject
// (raw, before any decoding, in the ANSI code page), each cut to
// kMaxNamePartLength, then the message number.
std::string StoredMessageNameStem(const CPop3Mail& mail, int number);

// Writes the bytes to a new file stem + five random characters + ".txt" in
// the folder; a name already taken is never replaced, another random part is
// drawn instead. The file has that name only once it is whole on the disk:
// until then it is a hidden one, which neither the lists nor the filtering
// read (platform/FileSystem.h, WriteNewFile). The path once the file is
// written and closed; an empty path when it could not be, after the file
// failure is reported (foundation/FailureReports.h), which the user sees as
// a file box naming the file and the system's reason.
// Removes the hidden files that receives ended while writing a message left
// in the folder; a message another receive is writing now stays.
void RemoveUnfinishedMessages(const std::filesystem::path& folder);

std::filesystem::path StoreReceivedMessage(const std::filesystem::path& folder, const std::string& stem,
                                           const char* bytes, std::size_t length);

}  // namespace vellamora

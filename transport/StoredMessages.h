#pragma once
// The stored received messages: one raw file per message in the receive
// folder, named from the letters, digits, "_" and "-" of its From and Subject,
// its message number, five random characters and ".txt".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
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

// The name up to its random part: the name characters of From and of Subject
// (raw, before any decoding, in the ANSI code page), each cut to
// kMaxNamePartLength, then the message number.
std::string StoredMessageNameStem(const CPop3Mail& mail, int number);

// Writes the bytes to a new file stem + five random characters + ".txt" in
// the folder; a name already taken is never replaced, another random part is
// drawn instead. The file has that name only once it is whole on the disk:
// until then it is a hidden one, which neither the lists nor the filtering
// read (platform/FileSystem.h, WriteNewFile). The path once the file is written and closed; an empty path
// when it could not be, after the file failure is reported
// (foundation/FailureReports.h), which the user sees as the file boxes.
// Removes the hidden files that receives ended while writing a message left
// in the folder; a message another receive is writing now stays.
void RemoveUnfinishedMessages(const std::filesystem::path& folder);

std::filesystem::path StoreReceivedMessage(const std::filesystem::path& folder, const std::string& stem,
                                           const char* bytes, std::size_t length);

}  // namespace vellamora

#pragma once
// File-system operations that need more care than the standard library gives:
// no silent replacement, no following of links while deleting, and whole-file
// replacement that keeps the old content when writing fails.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace vellamora {

// Moves a file or folder to a name that must not exist yet. An existing
// target is never replaced: the move fails with EEXIST in errno and both
// names stay as they were. On a file system without an atomic no-replace
// rename, a file is linked to the new name and then unlinked from the old.
// Across file systems a file is copied, flushed to the disk with its name,
// and only then removed from the old name; a failed copy leaves no target
// and the original as it was. A folder does not cross (EXDEV).
bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// The link-then-unlink way alone; public so that tests can reach it.
bool MoveFileNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to);
// The copy-flush-remove way alone, for files on different file systems.
bool MoveFileNoReplaceByCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes the folder and everything below it. Symbolic links are removed as
// links, never followed, and the walk works on open folder handles so that a
// folder swapped for a link during the walk is not entered. Single failures are
// passed over: an entry that cannot be removed leaves its folders in place. A
// path that is itself a link loses only the link.
void RemoveTreeNoFollow(const std::filesystem::path& folder);

enum class ReplaceResult { Written, NotOpened, NotWritten };
// Writes the bytes as the file's whole new content: into a new file beside
// it, which then takes the file's place, so a failed write leaves the old
// content whole. A link is written through to its target; an existing file
// keeps its permission bits, a new one gets the usual 0666 less the umask.
// On NotOpened and NotWritten errno says why.
ReplaceResult ReplaceFileContent(const std::filesystem::path& path, const void* bytes, std::size_t length);
// The same replacement without waiting for the disk: for many files written
// together and then flushed at once by SyncFileSystemsOf.
ReplaceResult ReplaceFileContentLater(const std::filesystem::path& path, const void* bytes, std::size_t length);
// Flushes every file system that holds one of the paths (once each), so that
// what was written there is on the disk; false when a flush failed.
bool SyncFileSystemsOf(const std::vector<std::filesystem::path>& paths);

enum class NewFileResult { Written, Exists, NotOpened, NotWritten };
// Writes the bytes into a file of that name that must not exist yet (an
// existing name, a link included, is never touched). The bytes go first into
// a hidden file beside it, "." + the name + ".new-" + six letters or digits,
// which takes the name only once they are on the disk, and the folder is
// flushed with the name (where its file system offers that): a process ended
// on the way leaves that hidden file, never a part of the bytes under the
// name. Written means the file has its name on the disk and was closed; on
// any other result no file of that name and no hidden file is left behind by
// this call, and errno says why for NotOpened and NotWritten.
NewFileResult WriteNewFile(const std::filesystem::path& path, const void* bytes, std::size_t length,
                           unsigned permissions);
// Removes from the folder the hidden files of writes that ended before their
// file had its name: plain files named as WriteNewFile names them that no
// WriteNewFile, in this process or another, is writing still. Other names,
// links and folders stay.
void RemoveUnfinishedNewFiles(const std::filesystem::path& folder);

// For tests: called in place of fsync on the folder a new file took its name
// in (WriteNewFile), with the folder's handle, answering as fsync does; null
// goes back to fsync.
void SetFolderSyncForTests(int (*sync)(int folder));

// Called with a file's path each time this layer has synced the file's bytes
// to the disk (the two writers above); none when empty. Lets tests see that a
// file was on the disk before what came after it.
void SetFileSyncObserver(std::function<void(const std::filesystem::path&)> observer);

}  // namespace vellamora

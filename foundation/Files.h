#pragma once
// The helper library's side of the file system: existence and sizes, whole
// files, the program's folders, path pieces, listing and deleting files.
//
// Narrow paths are texts in the ANSI code page and wide paths wchar_t texts;
// both become UTF-8 when they reach the system, and "/" is the separator
// there. The path-piece functions accept "\" as well as "/", so paths read
// from files made on Windows take them apart the same way.
//
// Buffer contract: text results are new[] buffers with two spare zero units,
// freed by the caller with delete[]. Arguments marked "tested" go through
// IsValidPointer; a failure throws std::bad_alloc. Only the whole-file read
// and write tell the user why they failed, through the interface's failure
// reporter (foundation/FailureReports.h), which shows a box captioned "Error
// Opening file" in the interface language; everything else reports failure
// by its result.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vellamora {

// The path as the system takes it.
std::filesystem::path OsPathFromAnsi(const char* path);
std::filesystem::path OsPathFromWide(const wchar_t* path);
// A system path as a narrow text in the ANSI code page (characters the page
// lacks become "?"), as a new[] buffer.
char* AnsiFromOsPath(const std::filesystem::path& path);

}  // namespace vellamora

// 1 when the path (tested) names a file or folder, else 0.
std::int32_t FileExists(const char* path);
std::int32_t FileExistsW(const wchar_t* path);
std::int32_t FileExistsStr(std::wstring path);

// The file's size (path tested); 0 when it cannot be read. A size that does
// not fit in 32 bits gives 0xFFFFFFFF rather than its low bits, so that a
// huge file never passes for a small one.
std::uint32_t GetFileLength(const char* path);
std::uint32_t GetFileLengthW(const wchar_t* path);

// The whole file in a buffer of its size plus two zero bytes, or null after
// a file failure is reported. An empty file gives a buffer of two zero bytes and a size of
// 0. A file of 4 GiB or more is not read. The size pointer (may be null) gets
// the number of bytes read; it is left alone when the file is missing or
// cannot be opened.
char* ReadWholeFile(const char* path);
char* ReadWholeFileSized(const char* path, std::uint32_t* size);
char* ReadWholeFileW(const wchar_t* path, std::uint32_t* size);
// Replaces the file's content with the length bytes of the buffer, creating
// the file when missing: 1, or 0 after a file failure is reported. The new content is
// written beside the file and then takes its place, so a failed write keeps
// the old content. A length of 0 leaves an empty file and succeeds.
std::int32_t WriteWholeFile(const char* path, const char* buffer, std::uint32_t length);
std::int32_t WriteWholeFileW(const wchar_t* path, const char* buffer, std::uint32_t length);
// Appends the text and CR LF, creating the file when missing; no box.
bool AppendLineToFile(const char* text, const char* path);

// The folder of the running program, without a final separator, in a buffer
// of at least 260 characters.
wchar_t* GetModuleFolder();
// The folder for data shared by the program's runs, under which callers put
// "Vellamora/..." (the parent of the program's data root), in a buffer of at
// least 260 bytes.
char* GetCommonDataFolder();

// The last component: trailing separators ignored, the whole path when it has
// none; null when nothing is left.
char* GetFileNameOfPath(const char* path);
wchar_t* GetFileNameOfPathW(const wchar_t* path);
// The text after the last "." of the last component, points at the end
// ignored; the whole name when that component has no point; null for an empty
// name or one of points only.
char* GetFileExtension(const char* name);
wchar_t* GetFileExtensionW(const wchar_t* name);  // name tested
std::wstring GetFileExtensionStr(std::wstring name);

// "<NAME>rest" becomes the value of the environment variable NAME followed by
// rest, in a new[] buffer; text before the "<" is dropped. A text without a
// "<" followed later by a ">" is handed back itself, not copied: free the
// result only when it differs from the argument.
const char* ExpandEnvironmentPrefix(const char* text);

// The text before the first "\" or "/", or the whole text.
char* GetPathHead(const char* path);
// The path up to and including its last "\" or "/"; empty when it has neither.
char* GetParentFolderPath(const char* path);
wchar_t* GetParentFolderPathW(const wchar_t* path);
// The pieces between the separators "\\" (two backslashes), or "//" when the
// text holds no "\\". A new[] array of new[] pieces, one more than there are
// separators, with a null entry after the last piece; null for a null text.
char** SplitAtDoubleSeparators(const char* text);

// Deletes the folder and everything in it. Links are removed, never
// followed; single failures are passed over.
void DeleteFolderTree(const wchar_t* folder);
// Deletes the files of the mask's folder that match its last part ("*" and
// "?" wildcards, letter case counts, "*.*" matches every name); with flag 0 it
// then removes the folder named by the mask text itself when it is empty.
// Returns 1.
std::int32_t DeleteFilesByMask(const char* mask, std::int32_t flag);
// Paths under root/subFolder (subFolder may be empty or null), in name order:
// with listFolders first every sub-folder, each followed by its own listing
// when recurse is set (links to folders are listed, not entered), then the
// files matching the mask.
std::vector<std::string> ListFilesByMask(const char* root, const char* mask, const char* subFolder, bool listFolders,
                                         bool recurse);

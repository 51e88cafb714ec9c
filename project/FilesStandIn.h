#pragma once
// STAND-IN, to be replaced: the whole-file helpers of the foundation
// (ReadWholeFileSized, WriteWholeFile, FileExistsW, OsPathFromAnsi,
// OsPathFromWide) with the same contracts, until they are on main. Only the
// project model calls these; switch the calls to the foundation's and delete
// this file and its .cpp.
#include <cstdint>
#include <filesystem>

namespace vellamora::files_stand_in {

std::filesystem::path OsPathFromAnsi(const char* path);
std::filesystem::path OsPathFromWide(const wchar_t* path);
std::int32_t FileExistsW(const wchar_t* path);
// The whole file in a new[] buffer of its size plus two zero bytes, or null
// after an error box (caption "Error Opening file"). An empty file gives an
// empty buffer and a size of 0.
char* ReadWholeFileSized(const char* path, std::uint32_t* size);
char* ReadWholeFileW(const wchar_t* path, std::uint32_t* size);
// Replaces the file's content, keeping the old content when the write fails:
// 1, or 0 after an error box.
std::int32_t WriteWholeFile(const char* path, const char* buffer, std::uint32_t length);

}  // namespace vellamora::files_stand_in

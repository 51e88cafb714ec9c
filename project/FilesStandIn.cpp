/*
 * Reads, writes and tests whole files for callers that hold paths as ANSI or wide text. Both forms
 * end in OsPathFromWide, and both readers share ReadPath. A failed read or write shows an error
 * box before null or 0 is returned, while FileExistsW shows none.
 */
#include "project/FilesStandIn.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/CodePages.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "project/PrivateFile.h"

namespace vellamora::files_stand_in {
namespace {

constexpr const wchar_t* kCaption = L"Error Opening file";

void ShowFileError(const wchar_t* text) { GetNotifier().ShowMessage(text, kCaption, kBoxOk | kIconError); }

std::string BackslashesToSlashes(std::string path) {
  // Works on UTF-8, where a backslash byte is never part of a longer character.
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

char* ReadPath(const std::filesystem::path& path, std::uint32_t* size) {
  std::error_code error;
  // A check that itself fails also gives false here, so it too is reported as not found.
  if (!std::filesystem::exists(path, error)) {
    ShowFileError(L"File not found");
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ShowFileError(L"File not opened: invalid handle");
    return nullptr;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size is handed back in 32 bits, so a longer file is refused.
  if (in.bad() || bytes.size() > 0xFFFFFFFEu) {
    ShowFileError(L"File not opened: file no read");
    return nullptr;
  }
  // The trailing () zeroes the buffer, which leaves two zero bytes after the content; the caller
  // owns it.
  char* buffer = new char[bytes.size() + 2]();
  std::memcpy(buffer, bytes.data(), bytes.size());
  // Set only on success: after a null return the caller's variable keeps its earlier value.
  if (size != nullptr) *size = static_cast<std::uint32_t>(bytes.size());
  return buffer;
}

}  // namespace

std::filesystem::path OsPathFromAnsi(const char* path) {
  if (path == nullptr) return {};
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(path, 0, 0));
  return OsPathFromWide(wide.get());
}

std::filesystem::path OsPathFromWide(const wchar_t* path) {
  if (path == nullptr) return {};
  return std::filesystem::path(BackslashesToSlashes(WideToUtf8(path)));
}

std::int32_t FileExistsW(const wchar_t* path) {
  std::error_code error;
  return std::filesystem::exists(OsPathFromWide(path), error) ? 1 : 0;
}

char* ReadWholeFileSized(const char* path, std::uint32_t* size) { return ReadPath(OsPathFromAnsi(path), size); }

char* ReadWholeFileW(const wchar_t* path, std::uint32_t* size) { return ReadPath(OsPathFromWide(path), size); }

std::int32_t WriteWholeFile(const char* path, const char* buffer, std::uint32_t length) {
  if (!ReplaceWholeFile(OsPathFromAnsi(path), std::string_view(buffer, length), 0644)) {
    ShowFileError(L"File not opened: invalid handle");
    return 0;
  }
  return 1;
}

}  // namespace vellamora::files_stand_in

#include "message/HtmlPageIntake.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Files.h"
#include "foundation/UserTextFiles.h"
#include "message/CMailMessage.h"
#include "message/HtmlPageEncoding.h"
#include "message/MimeCharsetTable.h"
#include "platform/Utf8.h"
#include "project/DocsFolderNames.h"
#include "project/ProjectHtmlPages.h"

namespace vellamora {
namespace {

namespace fs = std::filesystem;

fs::path OsPath(const std::wstring& path) { return OsPathFromWide(path.c_str()); }

bool IsReadableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && std::ifstream(path, std::ios::binary).good();
}

// The files the loaded page names, relative to its folder.
std::vector<std::wstring> FilesThePageNames(const CMailMessage& loaded) {
  std::vector<std::wstring> names;
  for (const CMailMessage::InlineResource& resource : loaded.InlineResources()) names.push_back(resource.contentId);
  names.insert(names.end(), loaded.StyleSheetFiles.begin(), loaded.StyleSheetFiles.end());
  return names;
}

// The first file the page named that is not in the folder as a whole copy;
// empty when every one is.
std::wstring MissingCopy(const CMailMessage& loaded, const std::wstring& folder) {
  for (const std::wstring& name : FilesThePageNames(loaded)) {
    std::error_code error;
    const fs::path source = OsPath(loaded.BaseFolder + name);
    if (!fs::is_regular_file(source, error)) continue;  // nothing there to copy
    const fs::path copy = OsPath(folder) / WideToUtf8(name);
    if (!fs::is_regular_file(copy, error) || fs::file_size(copy, error) != fs::file_size(source, error)) return name;
  }
  return {};
}

// The first file the page names whose copy would stand where the project
// keeps a file of its own; empty when none would.
std::wstring NameTheProjectKeeps(const CMailMessage& loaded) {
  for (std::wstring name : FilesThePageNames(loaded)) {
    if (name.starts_with(loaded.BaseFolder)) name.erase(0, loaded.BaseFolder.size());
    const std::string relative = fs::path(WideToUtf8(name)).lexically_normal().generic_string();
    if (IsProjectsOwnDocsName(relative)) return name;
  }
  return {};
}

}  // namespace

bool TakeInHtmlPage(const std::wstring& page, const std::wstring& folder, std::wstring& loadedText,
                    std::wstring& error) {
  if (!IsReadableFile(OsPath(page))) {
    error = L"The HTML page " + page + L" cannot be read.";
    return false;
  }
  CMailMessage loaded;
  loaded.LoadHtmlFile(page);
  // Refused before anything is copied, so no file of the project is overwritten.
  if (const std::wstring kept = NameTheProjectKeeps(loaded); !kept.empty()) {
    error = L"The HTML page " + page + L" shows the file " + kept +
            L", whose name the project keeps for a file of its own. Rename that file and its link in the page.";
    return false;
  }
  loaded.CopyResourceFiles(folder);
  if (const std::wstring missing = MissingCopy(loaded, folder); !missing.empty()) {
    error =
        L"The file " + missing + L" that the HTML page " + page + L" shows could not be copied into " + folder + L".";
    return false;
  }
  loadedText = loaded.PackedHtml;
  return true;
}

std::wstring LoadHtmlPage(const std::wstring& page) { return LoadHtmlPageAsRead(page).text; }

LoadedHtmlPage LoadHtmlPageAsRead(const std::wstring& page) {
  std::error_code error;
  const fs::path path = OsPath(page);
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) == 0) return {};
  CMailMessage loaded;
  loaded.LoadHtmlFile(page);
  return {std::move(loaded.PackedHtml), std::move(loaded.UnreadablePlaces)};
}

std::string HtmlPageBytes(const std::wstring& text, bool marked) {
  if (marked) return std::string(kUtf8Mark) + WideToUtf8(text);
  // In the encoding the page declares, else (and when this system cannot
  // write that one) in the ANSI code page.
  std::string bytes;
  if (const auto declared = HtmlPageCodePage(text)) bytes = WideToCodePageBytes(text, *declared);
  if (bytes.empty()) bytes = WideToCodePageBytes(text, 0);
  // Bytes that would not read back as the text (a character that encoding
  // lacks, ANSI bytes that read as UTF-8, bytes that begin as the mark does)
  // give way to UTF-8 after the byte-order mark, which LoadHtmlFile reads
  // before any meta tag, as browsers do.
  const bool whole = HtmlPageBytesToText(bytes) == text;
  return CodePageOrMarkedUtf8(whole ? std::optional(std::move(bytes)) : std::nullopt,
                              [&text](std::string& marked) { marked += WideToUtf8(text); });
}

std::string HtmlPageBytesAsReadFrom(const std::wstring& text, const std::wstring& readFrom) {
  return HtmlPageBytes(text, HtmlPageFileIsMarked(readFrom));
}

const ProjectHtmlPages& MessageHtmlPages() {
  static constexpr ProjectHtmlPages kPages{&TakeInHtmlPage, &LoadHtmlPageAsRead, &HtmlPageBytesAsReadFrom};
  return kPages;
}

}  // namespace vellamora

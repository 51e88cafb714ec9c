/*
 * Decides which docs-folder names belong to the project; the listing and the name test read the
 * same table.
 */
#include "project/DocsFolderNames.h"

#include <algorithm>
#include <cctype>

namespace vellamora {
namespace {

constexpr std::string_view kSideFiles[] = {
    "message.htm",    "message.txt",  "password.ps", "table.lst",      "passwordPOP3.ps",
    "buildtable.lst", "savelist.lst", "script.sd",   "mainscript.txt", "pattern_data.txt",
};

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::span<const std::string_view> DocsSideFileNames() { return kSideFiles; }

bool IsProjectsOwnDocsName(std::string_view relative) {
  // Without a slash this is the whole path; "mail.in/Body/1.txt" gives "mail.in", which matches
  // the folder.
  const std::string_view first = relative.substr(0, relative.find('/'));
  if (SameIgnoringAsciiCase(first, kReceivedMailFolder)) return true;
  // Side files are compared by whole path: "Table.LST" matches, "sub/table.lst" does not.
  return std::any_of(std::begin(kSideFiles), std::end(kSideFiles),
                     [&](std::string_view name) { return SameIgnoringAsciiCase(relative, name); });
}

}  // namespace vellamora

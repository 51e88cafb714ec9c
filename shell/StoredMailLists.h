#pragma once
// The lists of stored received and filtered mail: one row per message file of
// a folder, with the file's path beside it (its cells: StoredMailRowCells),
// and the deletion of a row's file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CPop3Mail;
class CProjectSettings;

namespace vellamora {

struct StoredMailList {
  std::vector<std::wstring> paths;  // row i's file
  std::vector<std::vector<std::wstring>> rows;
};

// Every file of the folder (no subfolder), in name order. A file that cannot
// be read still gets its row, with empty headers and its size.
StoredMailList ListStoredMail(const std::filesystem::path& folder);

// The folder the received list shows: the project's setting, else the data
// folder's Mail/Check. Only that default is made when missing; listing makes
// nothing where the project points. The filtered list shows
// FilteredMailFolder (transport/StoredMessages.h).
std::filesystem::path StoredMailFolder(const CProjectSettings& settings);

// Deletes the stored file of a row; a file that is already gone is no error.
// False when it is still there.
bool DeleteStoredMailFile(const std::wstring& path);

}  // namespace vellamora

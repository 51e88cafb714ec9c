#include "foundation/CodePages.h"
#include "project/CabinetProjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/Services.h"
#include "formula/FoundationBridge.h"
#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/PasswordFiles.h"
#include "project/PrivateFile.h"
#include "project/ProjectXmlValues.h"

namespace vellamora {
namespace {

namespace fs = std::filesystem;
using formula_bridge::AnsiToWide;
using formula_bridge::WideToAnsi;

fs::path OsPath(const std::wstring& path) { return OsPathFromWide(path.c_str()); }
std::wstring WidePath(const fs::path& path) { return Utf8ToWide(path.string()); }

// Writes a side file, or removes it when its source is empty so that an
// emptied message, script or list does not come back from an earlier save.
bool WriteOrRemove(CProject& project, const fs::path& path, const std::string& bytes, bool write) {
  if (!write) {
    std::error_code error;
    fs::remove(path, error);
    return true;
  }
  if (WritePrivateFile(path, bytes)) return true;
  project.ErrorText = L"Cannot write " + WidePath(path);
  return false;
}

// Every regular file below the folder, named relative to it; links are not followed.
bool CollectEntries(const fs::path& folder, std::vector<cabinet::Entry>& entries, std::wstring& error) {
  std::error_code failure;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(folder, failure); !failure && it != fs::recursive_directory_iterator();
       it.increment(failure)) {
    if (it->is_regular_file(failure) && !it->is_symlink(failure)) files.push_back(it->path());
  }
  if (failure) {
    error = L"Cannot list the work folder " + WidePath(folder) + L": " + Utf8ToWide(failure.message());
    return false;
  }
  // document.xml and db.xml first, then the docs folder in name order.
  std::sort(files.begin(), files.end(), [&folder](const fs::path& a, const fs::path& b) {
    const bool aTop = a.parent_path() == folder, bTop = b.parent_path() == folder;
    return aTop != bTop ? aTop : a < b;
  });
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      error = L"Cannot read " + WidePath(file);
      return false;
    }
    cabinet::Entry entry;
    entry.name = fs::relative(file, folder).generic_string();
    entry.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) entry.modified = status.st_mtime;
    entries.push_back(std::move(entry));
  }
  return true;
}

// Writes one unpacked entry below the work folder. The folder is new and
// private, and only folders and plain files are made in it, so no link can
// lead out of it; O_NOFOLLOW keeps it that way.
bool WriteEntry(const fs::path& folder, const cabinet::Entry& entry, std::wstring& error) {
  const fs::path target = folder / entry.name;
  std::error_code failure;
  fs::create_directories(target.parent_path(), failure);
  const int fd = failure ? -1 : ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  for (std::size_t done = 0; written && done < entry.bytes.size();) {
    const ssize_t n = ::write(fd, entry.bytes.data() + done, entry.bytes.size() - done);
    if (n <= 0) written = false;
    else done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) error = L"Cannot unpack " + Utf8ToWide(entry.name) + L" into " + WidePath(folder);
  return written;
}

bool ReadFileBytes(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The files a save writes into the work folder. An entry below one of these
// names would unpack a folder in its place, and no later save could succeed.
constexpr std::string_view kFilesWrittenOnSave[] = {
    "document.xml",      "db.xml",           "docs/message.htm",     "docs/message.txt",
    "docs/password.ps",  "docs/table.lst",   "docs/passwordPOP3.ps", "docs/buildtable.lst",
    "docs/savelist.lst", "docs/script.sd",   "docs/mainscript.txt",
};

// The first entry that would stand where a save writes a file; null when none does.
const cabinet::Entry* EntryInTheWayOfSaving(const std::vector<cabinet::Entry>& entries) {
  for (const cabinet::Entry& entry : entries)
    for (std::string_view name : kFilesWrittenOnSave)
      if (entry.name.size() > name.size() && entry.name.compare(0, name.size(), name) == 0 &&
          entry.name[name.size()] == '/')
        return &entry;
  return nullptr;
}

int FailOpening(CProject& project, const std::wstring& path, const std::wstring& reason) {
  project.ErrorText = L"Cannot open the project " + path + L":\n" + reason;
  GetNotifier().ShowMessage(project.ErrorText, L"Error Opening file", kBoxOk | kIconError);
  return 0;
}

}  // namespace

int WriteCabinetProjectFile(CProject& project, const std::wstring& path) {
  if (project.Saved) return 1;
  if (!project.WorkFolderText && project.CreateWorkFolder(1) != 1) return 0;
  const fs::path work = OsPath(project.WorkFolderText.get());
  const fs::path docs = work / "docs";
  ::mkdir(docs.c_str(), S_IRWXU);
  project.DocsFolder = WidePath(docs);
  CProjectSettings& settings = *project.SettingsRecord;

  const char* messageName = settings.MessageType == 1 ? "message.htm" : "message.txt";
  if (settings.MessageType == 1) project.MessageFile = WidePath(docs / messageName);
  if (!WriteOrRemove(project, docs / messageName, WideToAnsi(project.MessageText), !project.MessageText.empty()))
    return 0;
  if (!WritePasswordFile(WidePath(docs / "password.ps"), settings.SmtpPassword) ||
      !WritePasswordFile(WidePath(docs / "passwordPOP3.ps"), settings.Pop3Password)) {
    project.ErrorText = L"Cannot write the password files into " + project.DocsFolder;
    return 0;
  }
  if (project.TableChanged) {
    const bool hasTable = project.Recipients.GetRowCount() > 0 && project.Recipients.GetColumnCount() > 0;
    if (!WriteOrRemove(project, docs / "table.lst", hasTable ? project.Recipients.FormatTableText() : "", hasTable))
      return 0;
  }
  const char* buildTable = project.TableTextAnsi.get();
  if (buildTable != nullptr && *buildTable != '\0' && !WriteOrRemove(project, docs / "buildtable.lst", buildTable, true))
    return 0;
  if (!project.SaveListFile.empty() &&
      !WriteOrRemove(project, docs / "savelist.lst", WideToAnsi(project.SaveListFile), true))
    return 0;
  if (!WriteOrRemove(project, docs / "mainscript.txt", WideToAnsi(settings.MainScript), !settings.MainScript.empty()))
    return 0;
  ::mkdir((docs / "Mail.In").c_str(), S_IRWXU);
  project.WorkFolder = project.DocsFolder;

  if (project.WriteDocumentXml() != 1 || project.WriteDbXml() != 1) return 0;

  std::vector<cabinet::Entry> entries;
  std::string packed;
  std::wstring error;
  if (!CollectEntries(work, entries, error) || !cabinet::BuildCabinet(entries, packed, error)) {
    project.ErrorText = error;
    GetNotifier().ShowMessage(project.CabinetErrorText.empty() ? error : project.CabinetErrorText,
                              project.CabinetErrorCaption.empty() ? L"Error" : project.CabinetErrorCaption,
                              kBoxOk | kIconError);
    return 0;
  }
  // The cabinet is made whole in memory and then takes the old file's place.
  if (!WritePrivateFile(OsPath(path), packed)) {
    project.ErrorText = L"Cannot write the project file " + path;
    return 0;
  }
  project.MessageChanged = 0;
  project.TableChanged = 0;
  return 1;
}

int ReadCabinetProjectFile(CProject& project, const std::wstring& path) {
  std::string packed;
  if (!ReadFileBytes(OsPath(path), packed)) return FailOpening(project, path, L"The file cannot be read.");
  std::vector<cabinet::Entry> entries;
  std::wstring error;
  if (!cabinet::ParseCabinet(packed, GetAnsiCodePage(), entries, error)) return FailOpening(project, path, error);
  const auto document = std::find_if(entries.begin(), entries.end(),
                                     [](const cabinet::Entry& e) { return e.name == "document.xml"; });
  if (document == entries.end())
    return FailOpening(project, path, L"The file holds no project document (document.xml).");
  // Checked before the project is touched, so a file that cannot be opened changes nothing.
  if (!project_xml::CheckProjectDocument(document->bytes, error)) return FailOpening(project, path, error);
  if (const cabinet::Entry* inTheWay = EntryInTheWayOfSaving(entries))
    return FailOpening(project, path,
                       L"The file holds \"" + Utf8ToWide(inTheWay->name) +
                           L"\", a folder where the project keeps a file of its own; it is damaged.");

  if (project.CreateWorkFolder(1) != 1) return FailOpening(project, path, project.ErrorText);
  project.MessageChanged = 0;
  project.TableChanged = 0;
  const fs::path work = OsPath(project.WorkFolderText.get());
  for (const cabinet::Entry& entry : entries)
    if (!WriteEntry(work, entry, error)) return FailOpening(project, path, error);
  const fs::path docs = work / "docs";
  project.DocsFolder = WidePath(docs);

  std::wstring scriptPath;
  if (project.ReadDocumentXml(scriptPath) != 1) return FailOpening(project, path, project.ErrorText);
  project.ReadDbXml();
  CProjectSettings& settings = *project.SettingsRecord;
  project.SmtpPasswordFile = WidePath(docs / "password.ps");
  if (project.Version >= 1 && fs::exists(docs / "password.ps"))
    ReadPasswordFile(project.SmtpPasswordFile, settings.SmtpPassword);
  project.Pop3PasswordFile = WidePath(docs / "passwordPOP3.ps");
  if (fs::exists(docs / "passwordPOP3.ps")) ReadPasswordFile(project.Pop3PasswordFile, settings.Pop3Password);
  if (!project.MessageFile.empty()) project.MessageFile = project.DocsFolder + L"/" + project.MessageFile;
  if (!project.TableSourcePath.empty()) project.TableSourcePath = project.DocsFolder + L"/" + project.TableSourcePath;
  if (!scriptPath.empty()) {
    std::uint32_t size = 0;
    std::unique_ptr<char[]> script(ReadWholeFileW(scriptPath.c_str(), &size));
    settings.MainScript = script ? AnsiToWide(std::string_view(script.get(), size)) : std::wstring();
  }
  return 1;
}

}  // namespace vellamora

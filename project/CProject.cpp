#include "project/CProject.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include "foundation/DateTimeText.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "project/ProjectFileFormats.h"
#include "project/ProjectHost.h"


namespace {

// "qlp" or "vdx" when the path's last three characters, lower-cased, are one
// of them; otherwise empty.
std::wstring FileKind(const std::wstring& path) {
  if (path.size() < 3) return {};
  std::wstring kind = path.substr(path.size() - 3);
  std::transform(kind.begin(), kind.end(), kind.begin(), [](wchar_t c) { return std::towlower(c); });
  return kind == L"qlp" || kind == L"vdx" ? kind : std::wstring();
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator);
}

std::wstring NameOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

}  // namespace

CProject::CProject() : SettingsRecord(std::make_unique<CProjectSettings>()) { XmlDocument.CreateInstance(); }

CProject::~CProject() {
  for (const std::filesystem::path& folder : ownWorkFolders_) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);  // removes links as links, never follows them
  }
}

int CProject::OpenProject(std::wstring path) {
  if (!::FileExistsW(path.c_str())) return 0;
  int result = 0;
  const std::wstring kind = FileKind(path);
  if (kind == L"qlp")
    result = ReadLegacyProject(path);
  else if (kind == L"vdx")
    result = ReadCabinetProject(path);
  if (result != 1) return 0;
  AddToRecentProjects(path);
  ProjectPath = path;
  Saved = 1;
  OpenedFromFile = 1;
  return 1;
}

void CProject::AddToRecentProjects(const std::wstring& path) {
  std::vector<std::wstring>& recent = vellamora::GetProjectHost().RecentProjects();
  RecentCount = static_cast<std::int32_t>(recent.size());
  RecentAdded = 0;
  if (std::find(recent.begin(), recent.end(), path) == recent.end()) {
    recent.push_back(path);
    RecentAdded = 1;
    ++RecentCount;
  }
}

int CProject::SaveProject(std::wstring path) {
  // A project saved under another name, or whose file is gone, is written out
  // whatever its saved flag says: a writer that skips unchanged projects
  // must not report a file it never made.
  if (path != ProjectPath || !::FileExistsW(path.c_str())) Saved = 0;
  int result = 0;
  const std::wstring kind = FileKind(path);
  if (kind == L"qlp")
    result = WriteLegacyProject(path);
  else if (kind == L"vdx")
    result = WriteCabinetProject(path);
  else
    ErrorText = L"Unknown kind of project file: " + path;
  if (result == 1 && !::FileExistsW(path.c_str())) {
    ErrorText = L"The project file was not written: " + path;
    result = 0;
  }
  if (result != 1) return 0;
  if (vellamora::GetProjectHost().UseBackup()) MakeBackupCopy(path);
  ProjectPath = path;
  Saved = 1;
  SubjectChanged = 0;
  MessageChanged = 0;
  TableChanged = 0;
  MessageAsLoaded = 0;
  return 1;
}

void CProject::MakeBackupCopy(const std::wstring& path) {
  std::wstring folder = vellamora::GetProjectHost().BackupFolder();
  // Without a backup folder the copies go beside the project file, never to the root.
  if (folder.empty()) folder = FolderOf(path);
  const std::wstring name = NameOf(path);
  const std::size_t point = name.rfind(L'.');
  const std::wstring base = point == std::wstring::npos ? name : name.substr(0, point);
  const std::wstring extension = point == std::wstring::npos ? std::wstring() : name.substr(point);
  const std::filesystem::path source = vellamora::OsPathFromWide(path.c_str());
  std::error_code error;
  for (unsigned n = 0;; ++n) {
    const std::wstring copy = folder + L"/" + base + std::to_wstring(n) + extension;
    const std::filesystem::path target = vellamora::OsPathFromWide(copy.c_str());
    if (std::filesystem::exists(target, error) || std::filesystem::is_symlink(target, error)) continue;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
    return;
  }
}

int CProject::CreateWorkFolder(int withDocs) {
  const std::filesystem::path root = vellamora::GetPaths().TempRoot();
  std::error_code error;
  std::filesystem::create_directories(root, error);
  std::unique_ptr<wchar_t[]> stamp(MakeTimeStampText());
  std::string pattern = (root / ("vdx_" + vellamora::WideToUtf8(stamp ? stamp.get() : L"") + "_XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {  // a new folder, mode 0700, that nobody else made first
    ErrorText = L"Cannot make a work folder in " + vellamora::Utf8ToWide(root.string());
    return 0;
  }
  const std::filesystem::path folder = pattern;
  ownWorkFolders_.push_back(folder);
  WorkFolder = vellamora::Utf8ToWide(folder.string());
  if (withDocs) {
    const std::filesystem::path docs = folder / "docs";
    ::mkdir(docs.c_str(), S_IRWXU);
    DocsFolder = vellamora::Utf8ToWide(docs.string());
  }
  WorkFolderText = std::make_unique<wchar_t[]>(WorkFolder.size() + 2);
  std::copy(WorkFolder.begin(), WorkFolder.end(), WorkFolderText.get());
  return 1;
}

void CProject::ResetProject() {
  SettingsRecord->Reset();
  WorkFolderText.reset();
  for (std::wstring* text :
       {&TableSourcePath, &WorkFolder, &Subject, &MessageFile, &HtmlSourceFile, &SaveListFile, &SmtpPasswordFile,
        &Pop3PasswordFile, &BuildTableFile, &CabinetErrorText, &CabinetErrorCaption, &ProjectPath, &MessageText,
        &TableText, &DocsFolder, &TableSourceConnection, &TableSourceTable, &ErrorText})
    text->clear();
  Files.clear();
  RecentCount = 0;
  RecentAdded = 0;
  TableSourceKind = 0;
  OpenedFromFile = 0;
  MessageChanged = 0;
  TableChanged = 0;
  TableTextAnsi.reset();
}

int CProject::NewSettings() {
  SettingsRecord = std::make_unique<CProjectSettings>();
  return 1;
}

int CProject::ReadLegacyProject(std::wstring path) { return vellamora::GetProjectFileFormat(L"qlp").read(*this, path); }

int CProject::WriteLegacyProject(std::wstring path) {
  return vellamora::GetProjectFileFormat(L"qlp").write(*this, path);
}

int CProject::ReadCabinetProject(std::wstring path) {
  return vellamora::GetProjectFileFormat(L"vdx").read(*this, path);
}

int CProject::WriteCabinetProject(std::wstring path) {
  return vellamora::GetProjectFileFormat(L"vdx").write(*this, path);
}

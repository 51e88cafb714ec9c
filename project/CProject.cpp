#include "project/CProject.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <new>
#include <optional>

#include "foundation/DateTimeText.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "project/LegacyProjectFile.h"
#include "project/PatternFieldList.h"
#include "project/PrivateFile.h"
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

// The format of an existing project file: what its first bytes say, else
// what its extension says; empty for a file of neither extension.
std::wstring FormatOfFile(const std::wstring& path) {
  const std::wstring kind = FileKind(path);
  if (kind.empty()) return kind;
  std::ifstream in(vellamora::OsPathFromWide(path.c_str()), std::ios::binary);
  std::string head(32, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.compare(0, 4, "MSCF") == 0) return L"vdx";
  if (vellamora::LooksLikeLegacyProject(head)) return L"qlp";
  return kind;
}

// A cabinet project path beside the file that no file has yet: the same
// name with the extension "vdx", else with a number added.
std::wstring CabinetPathBeside(const std::wstring& path) {
  const std::size_t nameStart = path.find_last_of(L"/\\") + 1;
  const std::size_t point = path.rfind(L'.');
  const std::wstring base = point == std::wstring::npos || point < nameStart ? path : path.substr(0, point);
  for (unsigned n = 1;; ++n) {
    const std::wstring candidate = base + (n == 1 ? std::wstring() : L" (" + std::to_wstring(n) + L")") + L".vdx";
    std::error_code error;
    const auto status = std::filesystem::symlink_status(vellamora::OsPathFromWide(candidate.c_str()), error);
    if (candidate != path && !std::filesystem::exists(status)) return candidate;
  }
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
  using vellamora::ProjectOpenFailure;
  OpenFailure = ProjectOpenFailure::kNone;
  MissingMessage.clear();
  MissingTable.clear();
  UnreadableMessagePlaces.clear();
  if (!::FileExistsW(path.c_str())) {
    OpenFailure = ProjectOpenFailure::kMissing;
    ErrorText = L"There is no file " + path;
    return 0;
  }
  const std::wstring kind = FormatOfFile(path);
  if (kind.empty()) {
    OpenFailure = ProjectOpenFailure::kNotAProject;
    ErrorText = L"Unknown kind of project file: " + path;
    return 0;
  }
  int result = 0;
  try {
    result = kind == L"qlp" ? ReadLegacyProject(path) : ReadCabinetProject(path);
  } catch (const std::bad_alloc&) {
    // A table larger than memory can hold: what was read of it is let go
    // first, and the project object, which the caller throws away, is refused.
    Recipients.Clear();
    std::wstring().swap(TableText);
    std::wstring().swap(MessageText);
    OpenFailure = ProjectOpenFailure::kNoMemory;
    ErrorText = L"There is not enough memory to read the project " + path;
    return 0;
  }
  if (result != 1) {
    if (OpenFailure == ProjectOpenFailure::kNone) OpenFailure = ProjectOpenFailure::kDamaged;
    return 0;
  }
  AddToRecentProjects(path);
  // Save writes the project back into the file it came from, in its format.
  // A file whose content is of the other format than its extension says is
  // never overwritten in the wrong one: Save goes to a cabinet beside it.
  ProjectPath = kind == FileKind(path) ? path : CabinetPathBeside(path);
  // A file that lacks a part its document names is not yet what a save
  // writes: the next save writes the project with the part.
  Saved = MissingMessage.empty() && MissingTable.empty() ? 1 : 0;
  OpenedFromFile = 1;
  WritePlaceConsent = vellamora::PlaceConsent::ForOpenedProject(*SettingsRecord, ProjectPath,
                                                                vellamora::ReadRecordedPlaces(ProjectPath));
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
  const std::wstring kind = FileKind(path);
  if (kind.empty()) {
    ErrorText = L"Unknown kind of project file: " + path;
    return 0;
  }
  // The backup copy is the file as it was before this save, made before anything is written over it.
  const std::optional<std::filesystem::path> backup =
      vellamora::GetProjectHost().UseBackup() ? MakeBackupCopy(path) : std::nullopt;
  int result = kind == L"qlp" ? WriteLegacyProject(path) : WriteCabinetProject(path);
  if (result == 1 && !::FileExistsW(path.c_str())) {
    ErrorText = L"The project file was not written: " + path;
    result = 0;
  }
  if (result != 1) {
    // The file is as it was: its copy would keep nothing more.
    std::error_code ignored;
    if (backup) std::filesystem::remove(*backup, ignored);
    return 0;
  }
  ProjectPath = path;
  UnkeptLegacyLines.clear();
  AddedLegacyLines.clear();
  LegacyLineEndsChange = 0;
  // A project saved here is the user's own: its places are not asked about when it is opened again.
  // A record that cannot be written costs only that question.
  vellamora::RecordPlaces(ProjectPath, WritePlaceConsent.OwnedOutsidePlaces(*SettingsRecord, ProjectPath));
  Saved = 1;
  SubjectChanged = 0;
  MessageChanged = 0;
  TableChanged = 0;
  MessageAsLoaded = 0;
  return 1;
}

std::optional<std::filesystem::path> CProject::MakeBackupCopy(const std::wstring& path) {
  std::wstring folder = vellamora::GetProjectHost().BackupFolder();
  // Without a backup folder the copies go beside the project file, never to the root.
  if (folder.empty()) folder = FolderOf(path);
  const std::wstring name = NameOf(path);
  const std::size_t point = name.rfind(L'.');
  const std::wstring base = point == std::wstring::npos ? name : name.substr(0, point);
  const std::wstring extension = point == std::wstring::npos ? std::wstring() : name.substr(point);
  const std::filesystem::path source = vellamora::OsPathFromWide(path.c_str());
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return std::nullopt;  // nothing yet to keep a copy of
  for (unsigned n = 0;; ++n) {
    const std::wstring copy = folder + L"/" + base + std::to_wstring(n) + extension;
    const std::filesystem::path target = vellamora::OsPathFromWide(copy.c_str());
    if (std::filesystem::exists(target, error) || std::filesystem::is_symlink(target, error)) continue;
    if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error))
      return std::nullopt;
    return target;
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
  UnkeptLegacyLines.clear();
  AddedLegacyLines.clear();
  LegacyLineEndsChange = 0;
  LegacyFinalLineBreak = 0;
  RecentCount = 0;
  RecentAdded = 0;
  TableSourceKind = 0;
  OpenedFromFile = 0;
  WritePlaceConsent = vellamora::PlaceConsent();
  MessageChanged = 0;
  TableChanged = 0;
  TableTextAnsi.reset();
}

int CProject::NewSettings() {
  SettingsRecord = std::make_unique<CProjectSettings>();
  return 1;
}

int CProject::ReadLegacyProject(std::wstring path) { return vellamora::GetProjectFileFormat(L"qlp").read(*this, path); }

int CProject::ReadPatternData() {
  if (!SettingsRecord->PatternFields) SettingsRecord->PatternFields = std::make_unique<PatternFieldList>();
  PatternFieldList& list = *SettingsRecord->PatternFields;
  if (list.PatternFiles.empty()) return 1;
  if (!vellamora::IsPlainFileName(list.PatternFiles)) {
    ErrorText = L"The pattern-data file \"" + list.PatternFiles + L"\" is not a plain file name of the project folder.";
    return 0;
  }
  const std::filesystem::path path = vellamora::OsPathFromWide((WorkFolder + L"/" + list.PatternFiles).c_str());
  const vellamora::SideFileContent side = vellamora::ReadSideFile(path, vellamora::kMaxSideFileBytes);
  switch (side.read) {
    case vellamora::SideFileRead::kMissing: return 1;
    case vellamora::SideFileRead::kRefused: ErrorText = side.refusal; return 0;
    case vellamora::SideFileRead::kRead: break;
  }
  const PatternImageRead read = list.AppendWholeRecords(side.bytes.data(), side.bytes.size());
  if (read == PatternImageRead::kRead) return 1;
  ErrorText = L"The pattern-data file " + vellamora::Utf8ToWide(path.string()) + PatternImageFault(read);
  return 0;
}

int CProject::CreateMailStore() {
  const std::filesystem::path root = vellamora::GetPaths().TempRoot();
  std::error_code error;
  std::filesystem::create_directories(root, error);
  std::string pattern = (root / "Harrowell_Mail_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {  // private to this user and this project
    ErrorText = L"Cannot make a store for received mail in " + vellamora::Utf8ToWide(root.string());
    return 0;
  }
  const std::filesystem::path store = pattern;
  ownWorkFolders_.push_back(store);
  ::mkdir((store / "Body").c_str(), S_IRWXU);
  ::mkdir((store / "Full").c_str(), S_IRWXU);
  MailStore = vellamora::Utf8ToWide(store.string());
  return 1;
}

int CProject::WriteLegacyProject(std::wstring path) {
  return vellamora::GetProjectFileFormat(L"qlp").write(*this, path);
}

int CProject::ReadCabinetProject(std::wstring path) {
  return vellamora::GetProjectFileFormat(L"vdx").read(*this, path);
}

int CProject::WriteCabinetProject(std::wstring path) {
  return vellamora::GetProjectFileFormat(L"vdx").write(*this, path);
}

#include "project/CabinetProjectFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CodePages.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"
#include "formula/FoundationBridge.h"
#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/DocsFolderNames.h"
#include "project/PasswordFiles.h"
#include "project/PatternFieldList.h"
#include "project/PrivateFile.h"
#include "project/ProjectHtmlPages.h"
#include "project/ProjectSideText.h"
#include "project/ProjectXmlValues.h"

namespace vellamora {
namespace {

namespace fs = std::filesystem;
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

// A size in whole megabytes, rounded up, for messages.
std::wstring Megabytes(std::uint64_t bytes) { return std::to_wstring((bytes + (1 << 20) - 1) >> 20) + L" MB"; }

// Every regular file below the folder, named relative to it (links are not
// followed), checked against what a project file may unpack: a project this
// program saves must open again.
bool CollectFiles(const fs::path& folder, std::vector<cabinet::SourceFile>& files, std::wstring& error) {
  std::error_code failure;
  std::vector<fs::path> paths;
  for (auto it = fs::recursive_directory_iterator(folder, failure);
       !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
    if (it->is_regular_file(failure) && !it->is_symlink(failure)) paths.push_back(it->path());
  }
  if (failure) {
    error = L"Cannot list the work folder " + WidePath(folder) + L": " + Utf8ToWide(failure.message());
    return false;
  }
  // document.xml and db.xml first, then the docs folder in name order.
  std::sort(paths.begin(), paths.end(), [&folder](const fs::path& a, const fs::path& b) {
    const bool aTop = a.parent_path() == folder, bTop = b.parent_path() == folder;
    return aTop != bTop ? aTop : a < b;
  });
  const cabinet::UnpackLimits& limits = cabinet::kProjectUnpackLimits;
  std::uint64_t total = 0;
  for (const fs::path& path : paths) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      error = L"Cannot read " + WidePath(path);
      return false;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limits.entryBytes) {
      error = L"The project cannot be saved: its file " + WidePath(path) + L" has " + Megabytes(size) +
              L", more than the " + Megabytes(limits.entryBytes) + L" one file of a project file may hold.";
      return false;
    }
    total += size;
    files.push_back({fs::relative(path, folder).generic_string(), path, status.st_mtime});
  }
  if (total > limits.totalBytes) {
    error = L"The project cannot be saved: its files come to " + Megabytes(total) + L", more than the " +
            Megabytes(limits.totalBytes) + L" a project file may hold.";
    return false;
  }
  return true;
}

bool ReadFileBytes(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The files a save writes into the work folder. An entry below one of these
// names would unpack a folder in its place, and no later save could succeed.
bool WrittenOnSave(std::string_view name) {
  if (name == "document.xml" || name == "db.xml") return true;
  constexpr std::string_view kDocs = "docs/";
  if (name.substr(0, kDocs.size()) != kDocs) return false;
  const auto sides = DocsSideFileNames();
  return std::find(sides.begin(), sides.end(), name.substr(kDocs.size())) != sides.end();
}

// The first entry that would stand where a save writes a file; null when none does.
const cabinet::EntryInfo* EntryInTheWayOfSaving(const std::vector<cabinet::EntryInfo>& entries) {
  for (const cabinet::EntryInfo& entry : entries)
    for (std::size_t slash = entry.name.find('/'); slash != std::string::npos; slash = entry.name.find('/', slash + 1))
      if (WrittenOnSave(std::string_view(entry.name).substr(0, slash))) return &entry;
  return nullptr;
}

// The Open command shows the one box, in the interface's language.
int FailOpening(CProject& project, const std::wstring& path, const std::wstring& reason) {
  project.ErrorText = L"Cannot open the project " + path + L":\n" + reason;
  return 0;
}

// An outside HTML page chosen as the message since the last save comes into
// the docs folder with its pictures and style sheets; the message text takes
// the page as loaded unless it was edited since it was chosen.
bool TakeInHtmlSource(CProject& project) {
  if (project.HtmlSourceFile.empty()) return true;
  const ProjectHtmlPages& pages = GetProjectHtmlPages();
  std::wstring loaded;
  std::wstring error = L"this program has no HTML packing.";
  if (!pages.takeIn || !pages.takeIn(project.HtmlSourceFile, project.DocsFolder, loaded, error)) {
    project.ErrorText = L"The HTML message cannot be taken into the project: " + error;
    return false;
  }
  if (!project.MessageChanged && project.MessageAsLoaded) project.MessageText = std::move(loaded);
  project.HtmlSourceFile.clear();
  return true;
}

// message.htm in the charset its page names, so that the open reads back
// what was saved, keeping the mark of the page file it was read from.
std::string HtmlMessageBytes(const std::wstring& text, const std::wstring& readFrom) {
  const ProjectHtmlPages& pages = GetProjectHtmlPages();
  return pages.pageBytes ? pages.pageBytes(text, readFrom) : SideTextBytes(text);
}

}  // namespace

int CabinetExtractCallbacks::OnBeforeExtractFile(const cabinet::EntryInfo&) { return 1; }

void CabinetExtractCallbacks::OnCabinetInfo() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

int WriteCabinetProjectFile(CProject& project, const std::wstring& path) {
  if (project.Saved) return 1;
  // A text the pattern-data file cannot hold stops the save before anything is written.
  if (const std::wstring* tooLong =
          project.SettingsRecord->PatternFields ? project.SettingsRecord->PatternFields->TooLongText() : nullptr) {
    project.ErrorText = PatternTextTooLongFault(*tooLong);
    return 0;
  }
  if (!project.WorkFolderText && project.CreateWorkFolder(1) != 1) return 0;
  const fs::path work = OsPath(project.WorkFolderText.get());
  const fs::path docs = work / "docs";
  ::mkdir(docs.c_str(), S_IRWXU);
  project.DocsFolder = WidePath(docs);
  CProjectSettings& settings = *project.SettingsRecord;

  const bool html = settings.MessageType == 1;
  // The page chosen since the last save, else the project's own as it was opened or last saved.
  const std::wstring readFrom = project.HtmlSourceFile.empty() ? project.MessageFile : project.HtmlSourceFile;
  if (html) {
    if (!TakeInHtmlSource(project)) return 0;
    project.MessageFile = WidePath(docs / "message.htm");
  }
  // Written even when empty: the document names it, and an open refuses a project that lacks it.
  const std::string message =
      html ? HtmlMessageBytes(project.MessageText, readFrom) : SideTextBytes(project.MessageText);
  if (!WriteOrRemove(project, docs / (html ? "message.htm" : "message.txt"), message, true)) return 0;
  if (!WritePasswordFile(WidePath(docs / "password.ps"), settings.SmtpPassword) ||
      !WritePasswordFile(WidePath(docs / "passwordPOP3.ps"), settings.Pop3Password)) {
    project.ErrorText = L"Cannot write the password files into " + project.DocsFolder;
    return 0;
  }
  // Written even without recipients, as an empty part: the document names it,
  // and an open tells a project that lacks it.
  if (std::error_code unreadable; project.TableChanged || !fs::exists(docs / "table.lst", unreadable)) {
    const bool hasTable = project.Recipients.GetRowCount() > 0 && project.Recipients.GetColumnCount() > 0;
    if (!WriteOrRemove(project, docs / "table.lst", hasTable ? project.Recipients.FormatProjectTableText() : "", true))
      return 0;
  }
  const char* buildTable = project.TableTextAnsi.get();
  if (buildTable != nullptr && *buildTable != '\0' &&
      !WriteOrRemove(project, docs / "buildtable.lst", buildTable, true))
    return 0;
  if (!project.SaveListFile.empty() &&
      !WriteOrRemove(project, docs / "savelist.lst", WideToAnsi(project.SaveListFile), true))
    return 0;
  // Written whenever there are records, whatever the first text holds, and
  // removed when there are none, so that emptied fields do not come back.
  std::int32_t patternLength = 0;
  const std::unique_ptr<char[]> pattern(settings.PatternFields ? settings.PatternFields->Flatten(&patternLength)
                                                               : nullptr);
  const std::string patternData = pattern ? std::string(pattern.get(), static_cast<std::size_t>(patternLength)) : "";
  if (!WriteOrRemove(project, docs / "pattern_data.txt", patternData, pattern != nullptr)) return 0;
  if (!WriteOrRemove(project, docs / "mainscript.txt", SideTextBytes(settings.MainScript),
                     !settings.MainScript.empty()))
    return 0;
  ::mkdir((docs / "Mail.In").c_str(), S_IRWXU);
  project.WorkFolder = project.DocsFolder;

  if (project.WriteDocumentXml() != 1 || project.WriteDbXml() != 1) return 0;

  project.CabinetWriter.clear();
  if (project.AddFolderToCabinet(WidePath(work)) != 1) return 0;
  const std::vector<cabinet::SourceFile> files = std::move(project.CabinetWriter);
  project.CabinetWriter.clear();
  // Each side file is read while the cabinet is written, and the new file
  // takes the old one's place only when it is complete. Every failure is the
  // Save command's to tell, in one box with ErrorText: a packing failure
  // leads with the cabinet text.
  if (const auto failure = cabinet::WriteCabinetFile(files, OsPath(path))) {
    project.ErrorText = failure->kind == cabinet::CabinetWrite::kNotBuilt && !project.CabinetErrorText.empty()
                            ? project.CabinetErrorText + L"\r\n" + failure->message
                            : failure->message;
    return 0;
  }
  project.MessageChanged = 0;
  project.TableChanged = 0;
  return 1;
}

int ReadCabinetProjectFile(CProject& project, const std::wstring& path) {
  // The project keeps its earlier work folder until the file has been read.
  std::unique_ptr<wchar_t[]> earlierFolderText = std::move(project.WorkFolderText);
  const std::wstring earlierWorkFolder = project.WorkFolder;
  const std::wstring earlierDocsFolder = project.DocsFolder;
  if (project.CreateWorkFolder(1) != 1) {
    project.WorkFolderText = std::move(earlierFolderText);
    return FailOpening(project, path, project.ErrorText);
  }
  const fs::path work = OsPath(project.WorkFolderText.get());
  const auto refuse = [&](const std::wstring& reason) {
    std::error_code ignored;
    fs::remove_all(work, ignored);  // nothing of a refused file stays on disk
    project.WorkFolderText = std::move(earlierFolderText);
    project.WorkFolder = earlierWorkFolder;
    project.DocsFolder = earlierDocsFolder;
    return FailOpening(project, path, reason);
  };
  // Checked before anything is unpacked: the names, the sizes the headers
  // declare, and that the file is a project.
  const auto approve = [&project](const std::vector<cabinet::EntryInfo>& entries) -> std::optional<std::wstring> {
    if (std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.name == "document.xml"; })) {
      project.OpenFailure = ProjectOpenFailure::kNotAProject;
      return L"The file holds no project document (document.xml).";
    }
    if (const cabinet::EntryInfo* inTheWay = EntryInTheWayOfSaving(entries))
      return L"The file holds \"" + Utf8ToWide(inTheWay->name) +
             L"\", a folder where the project keeps a file of its own; it is damaged.";
    return std::nullopt;
  };
  const cabinet::ExtractNotices notices{&CabinetExtractCallbacks::OnCabinetInfo, [](const cabinet::EntryInfo& entry) {
                                          return CabinetExtractCallbacks::OnBeforeExtractFile(entry) == 1;
                                        }};
  if (const auto failure = cabinet::ExtractCabinetFile(OsPath(path), GetAnsiCodePage(), work, approve,
                                                       cabinet::kProjectUnpackLimits, &notices))
    return refuse(failure->message);
  std::string document;
  if (!ReadFileBytes(work / "document.xml", document)) return refuse(L"The project document cannot be read.");
  // Checked before the project is touched, so a file that cannot be opened changes nothing.
  if (const auto failure = project_xml::CheckProjectDocument(document)) {
    if (failure->kind != ProjectOpenFailure::kNone) project.OpenFailure = failure->kind;
    return refuse(failure->message);
  }
  document = std::string();

  project.MessageChanged = 0;
  project.TableChanged = 0;
  const fs::path docs = work / "docs";
  project.DocsFolder = WidePath(docs);

  std::wstring scriptPath;
  if (project.ReadDocumentXml(scriptPath) != 1) return refuse(project.ErrorText);
  project.ReadDbXml();
  CProjectSettings& settings = *project.SettingsRecord;
  project.SmtpPasswordFile = WidePath(docs / "password.ps");
  if (project.Version >= 1 && fs::exists(docs / "password.ps"))
    ReadPasswordFile(project.SmtpPasswordFile, settings.SmtpPassword);
  project.Pop3PasswordFile = WidePath(docs / "passwordPOP3.ps");
  if (fs::exists(docs / "passwordPOP3.ps")) ReadPasswordFile(project.Pop3PasswordFile, settings.Pop3Password);
  if (std::string patternData; settings.PatternFields && ReadFileBytes(docs / "pattern_data.txt", patternData)) {
    settings.PatternFields->fields.clear();
    const PatternImageRead read = settings.PatternFields->AppendFlattened(patternData.data(), patternData.size());
    if (read != PatternImageRead::kRead)
      return refuse(L"The pattern-data file of the project" + PatternImageFault(read));
  }
  // A message the document names and the file lacks opens empty, as earlier
  // versions saved an empty message; the Open command tells it. A name no
  // file can have (too long for the system, say) is lacking too. So does a
  // table, with no recipients, as earlier versions saved a project without any.
  std::error_code unreadable;
  const auto lacking = [&](const std::wstring& name) {
    return !name.empty() && !fs::exists(docs / WideToUtf8(name), unreadable) ? L"docs/" + name : std::wstring();
  };
  project.MissingMessage = lacking(project.MessageFile);
  project.MissingTable = lacking(project.TableSourcePath);
  if (!project.MessageFile.empty()) project.MessageFile = project.DocsFolder + L"/" + project.MessageFile;
  if (!project.TableSourcePath.empty()) project.TableSourcePath = project.DocsFolder + L"/" + project.TableSourcePath;
  if (!scriptPath.empty() && !fs::exists(OsPath(scriptPath), unreadable)) {
    // The script lacks only when neither of its two copies is there.
    if (!fs::exists(docs / "mainscript.txt", unreadable)) {
      project.RefuseMissingPart(L"docs/" + scriptPath.substr(project.DocsFolder.size() + 1));
      return refuse(project.ErrorText);
    }
  } else if (!scriptPath.empty()) {
    std::uint32_t size = 0;
    std::unique_ptr<char[]> script(ReadWholeFileW(scriptPath.c_str(), &size));
    settings.MainScript = script ? SideTextFromBytes(std::string_view(script.get(), size)) : std::wstring();
  }
  return 1;
}

}  // namespace vellamora

int CProject::AddFolderToCabinet(std::wstring folder, int) {
  if (folder.empty()) return 1;
  std::wstring error;
  if (!vellamora::CollectFiles(vellamora::OsPath(folder), CabinetWriter, error)) {
    ErrorText = error;
    return 0;
  }
  return 1;
}

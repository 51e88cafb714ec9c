#pragma once
// The one open mailing project: recipients, message, attachments, settings,
// database link, work folder and change flags. It opens and saves project
// files by dispatching on the extension, keeps the project path and the
// recent-project list, makes backup copies and makes its work folders.
//
// An Open belongs in a new project object that replaces the open one only
// when OpenProject succeeds: a failed open never touches the path, the saved
// flag or the recent-project list, so nothing can later save over the file
// that could not be read.
//
// A cabinet save makes its own cabinet objects, so a save may run on any
// thread. An outside HTML message (HtmlSourceFile) is taken into the docs
// folder with its pictures and styles by the HTML packing of the mail
// message, which the project reaches through project/ProjectHtmlPages.h.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CabinetArchive.h"
#include "project/DbLink.h"
#include "project/ProjectOpenFailure.h"
#include "foundation/XmlDocumentPtr.h"
#include "project/CProjectSettings.h"
#include "project/CTable.h"
#include "project/WritePlaces.h"

class RuleSet;

class CProject {
 public:
  // Everything empty, a new settings record with its defaults, a new XML document.
  CProject();
  // Removes the work folders this object made (never a legacy side folder).
  ~CProject();
  CProject(const CProject&) = delete;
  CProject& operator=(const CProject&) = delete;

  // 1 when the file was read into the project; 0 otherwise, with why in
  // OpenFailure (details in ErrorText) and the path, the flags and the
  // recent-project list unchanged. Nothing is shown: the caller tells the user.
  int OpenProject(std::wstring path);
  // 1 when the project file was written; 0 otherwise, with the reason in
  // ErrorText. With the backup option on, a file already at the path is first
  // copied, as it was, to a numbered copy that a failed save removes again.
  int SaveProject(std::wstring path);
  // A new private work folder (mode 0700, under the temporary folder) and,
  // with the flag, its docs folder. 0 when it cannot be made (ErrorText tells
  // why; WorkFolderText stays null).
  int CreateWorkFolder(int withDocs);
  // Back to the empty state (the settings record reset, not replaced).
  void ResetProject();
  // A new settings record with its defaults; 1.
  int NewSettings();

  // The format readers and writers, chosen by OpenProject and SaveProject.
  int ReadLegacyProject(std::wstring path);
  int WriteLegacyProject(std::wstring path);
  int ReadCabinetProject(std::wstring path);
  // The pattern-data file of the work folder (named by the pattern fields)
  // appended to the pattern fields. 1 when read, or when there is none; 0
  // with the reason in ErrorText when it is damaged or not a plain file there.
  int ReadPatternData();
  // The project's own store of received mail (Body and Full below a new
  // private folder, removed with the project), kept in MailStore; 0 with the
  // reason in ErrorText when it cannot be made.
  int CreateMailStore();
  int WriteCabinetProject(std::wstring path);
  // Adds every file below the folder, named relative to it, to the files the
  // cabinet writer packs (CabinetWriter). An empty path adds nothing and
  // gives 1; 0 with the reason in ErrorText when the folder cannot be listed
  // or a file is more than a project file may hold. The second argument is
  // not used.
  int AddFolderToCabinet(std::wstring folder, int unused = 0);

  // document.xml in the work folder (and docs/script.sd for a main script).
  // 1 when written; 0 with the reason in ErrorText.
  int WriteDocumentXml();
  // Applies document.xml of the work folder to the project; 1 when it was
  // read and accepted, 0 with the reason in ErrorText. The script path gets
  // the main script's side file, or nothing.
  int ReadDocumentXml(std::wstring& scriptPath);
  // The open fails on a part the document names and the file lacks (its name
  // in the file, "docs/script.sd"): a project is never opened half read. 0.
  int RefuseMissingPart(const std::wstring& part);
  // Appends a "rules" element for the rule set to the parent element.
  void WriteRulesXml(pugi::xml_node parent, const RuleSet& rules);
  // Appends a new rule to the set for each child element of the "rules" element.
  void ReadRulesXml(pugi::xml_node rulesElement, RuleSet& rules);
  // db.xml in the work folder: the data source of the database rules. The
  // writer gives 1 when the file was written, 0 with the reason in ErrorText.
  int WriteDbXml();
  // A missing or broken db.xml leaves the data source as it was.
  void ReadDbXml();

  XmlDocumentPtr XmlDocument;
  // The lines of a legacy project file while its reader or writer works.
  std::vector<std::string> LegacyLines;
  // What saving the project as it was opened would change in the legacy file
  // it came from, found by comparing the file with what the writer writes:
  // the file's lines not written back as they stand, the lines written that
  // the file lacks, and whether line ends other than CR LF change. Emptied
  // once the project has been saved.
  std::vector<std::wstring> UnkeptLegacyLines;
  std::vector<std::wstring> AddedLegacyLines;
  std::int32_t LegacyLineEndsChange = 0;
  // Whether the legacy file the project came from ends with a line break, as
  // the file written back then does.
  std::int32_t LegacyFinalLineBreak = 0;
  // A copy of the work folder path; null until a work folder exists.
  std::unique_ptr<wchar_t[]> WorkFolderText;
  std::unique_ptr<CProjectSettings> SettingsRecord;
  std::int32_t Version = 0;
  std::wstring TableSourcePath;
  std::wstring WorkFolder;
  std::wstring Subject;
  std::wstring MessageFile;
  // An outside HTML file chosen as the message, whose pictures and styles are
  // still to be copied into the docs folder.
  std::wstring HtmlSourceFile;
  std::vector<std::wstring> Files;  // attached files
  std::wstring SaveListFile;
  std::wstring SmtpPasswordFile;
  std::wstring Pop3PasswordFile;
  std::wstring BuildTableFile;
  // The files the cabinet writer packs into the next cabinet project file.
  std::vector<vellamora::cabinet::SourceFile> CabinetWriter;
  std::wstring CabinetErrorText;
  std::wstring CabinetErrorCaption;
  std::wstring ProjectPath;
  // The recent-project list's size after OpenProject, and whether it appended the path.
  std::int32_t RecentCount = 0;
  std::int32_t RecentAdded = 0;
  std::wstring MessageText;
  // The recipient table as the text of its table file.
  std::wstring TableText;
  DbLink DatabaseLink;
  CTable Recipients;
  std::int32_t OpenedFromFile = 0;
  // Which places outside the program's folders, named by the file this
  // project was opened from, still wait for the user's word before a job
  // writes there; made by OpenProject, read by the jobs when they start.
  vellamora::PlaceConsent WritePlaceConsent;
  std::int32_t Saved = 0;
  std::int32_t MessageChanged = 0;
  std::int32_t TableChanged = 0;
  std::int32_t MessageAsLoaded = 0;
  std::int32_t SubjectChanged = 0;
  // Set by the Stop command, read by the send loop before each row.
  std::atomic<std::int32_t> StopRequested{0};
  // TableText in the ANSI code page, made just before saving.
  std::unique_ptr<char[]> TableTextAnsi;
  std::wstring DocsFolder;
  // 0 delimited text file, 1 database table, 2 table of an HTML page, 3 list file.
  std::int32_t TableSourceKind = 0;
  std::wstring TableSourceConnection;
  std::wstring TableSourceTable;
  // The last failure of a project-file operation, shown by the Open and Save commands.
  std::wstring ErrorText;
  vellamora::ProjectOpenFailure OpenFailure = vellamora::ProjectOpenFailure::kNone;
  // With kPartMissing: the part's name in the project file ("docs/script.sd").
  std::wstring MissingPart;
  // After an open that went ahead: the message the project names but lacks
  // ("docs/message.txt"), which it opened empty. Earlier versions saved an
  // empty message so, and a damaged file looks the same: the Open command
  // says so before anything can be saved over it.
  std::wstring MissingMessage;
  // The same for the recipient table the project names but lacks
  // ("docs/table.lst"), which it opened with no recipients: earlier versions
  // saved a project without recipients so.
  std::wstring MissingTable;
  // After an open: where the project's HTML page holds bytes that are no text
  // of its encoding, which it shows as U+FFFD, one place a line ("line: the
  // text around"); the Open command says so, since a save writes the page
  // with U+FFFD in their place.
  std::wstring UnreadableMessagePlaces;
  // The received mail of a legacy project while it is open; empty until made.
  std::wstring MailStore;

 private:
  void AddToRecentProjects(const std::wstring& path);
  // A numbered copy of the file in the backup folder; its path, or nothing
  // when there is no file yet or it could not be copied.
  std::optional<std::filesystem::path> MakeBackupCopy(const std::wstring& path);

  std::vector<std::filesystem::path> ownWorkFolders_;
};

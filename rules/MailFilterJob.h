#pragma once
// The filtering job: every stored received message of the source folder goes
// through the project's rules into up to three outputs (a file per message
// from a template, a row of the built table, rows of the project's database)
// and is then moved into the filtered folder.
//
// Nothing is lost and nothing is handled twice: a message is moved only
// after all its outputs are on the disk (the database rows of one message are
// committed together, after its file and the table are written). A message
// whose file cannot be read or whose outputs cannot all be written stays where
// it was, untouched, for the next run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CPop3Mail;
class CProjectSettings;
class MailJob;
class OptionsData;

namespace vellamora {

struct MailFilterFolders {
  std::filesystem::path mailRoot;
  std::filesystem::path filtered;
  std::filesystem::path source;
};
MailFilterFolders FilterFolders(const CProjectSettings& settings, const OptionsData& options);

// Texts of the window section "filtered".
inline constexpr int kFilteredStartText = 6;
inline constexpr int kFilteredDoneText = 7;
inline constexpr int kFilteredNoOutputText = 8;
inline constexpr int kFilteredNoTableFileText = 9;
inline constexpr int kFilteredNoTemplateText = 10;
inline constexpr int kFilteredNoDatabaseText = 11;
inline constexpr int kFilteredLeftText = 12;
// The project settings do not open while a filtering job runs: it reads the
// rules, the column table and the file template they edit.
inline constexpr int kSettingsWhileFilteringText = 13;
inline constexpr int kSettingsWhileFilteringCaptionText = 14;
// The built table's file cannot hold some characters in the project's charset:
// "%1" the file, "%2" the charset, "%3" the characters.
inline constexpr int kFilteredTableCharactersLostText = 15;
// The built table could not be written: "%1" the file, "%2" why, one of the
// three reasons after it.
inline constexpr int kFilteredTableNotWrittenText = 60;
inline constexpr int kFilteredTableNoFolderText = 61;
inline constexpr int kFilteredTableNotOpenedText = 62;
inline constexpr int kFilteredTableWriteFailedText = 63;
// So the files made from the template: "%1" their path pattern, "%2" the
// charset, "%3" the characters.
inline constexpr int kFilteredFilesCharactersLostText = 20;
inline constexpr int kFilteredFolderCaptionText = 130;
inline constexpr int kFilteredFolderFailedText = 131;

// The number of the text that tells why filtering cannot start with these
// settings, or 0 when it can.
int FilteringStartRefusal(const CProjectSettings& settings);

// The template with every field "{%#" rule name "%}" whose rule matched
// replaced by the rule's value; replaced is the number of fields replaced.
std::wstring FillFileTemplate(const CProjectSettings& settings, const CPop3Mail& mail, const std::wstring& text,
                              int& replaced);

// Deletes the files a former run made from the output pattern: names whose
// "*" parts are decimal numbers. A pattern whose file name is "*" alone
// deletes nothing.
void DeleteOldOutputFiles(const std::wstring& pattern);

struct MailFilterOutcome {
  int handled = 0;  // outputs written and the message moved
  int left = 0;     // left untouched in the source folder
};

}  // namespace vellamora

// The job itself, on its worker thread: 1 when it ran to its end, 0 when a
// folder could not be made. The outcome, when asked for, says how it went.
int MailFilterWorker(MailJob& job, vellamora::MailFilterOutcome* outcome = nullptr);

// The filtering job's worker thread: runs MailFilterWorker and returns 1; an
// error that escapes the job is logged and gives the start button back.
int FilterThreadProc(MailJob* job);

// Moves a handled message into the filtered folder under its own name, or
// under a free name beside it when that one is taken; the path it now has,
// or empty when it could not be moved.
std::filesystem::path MoveToFilteredFolder(const std::filesystem::path& path, const std::filesystem::path& filtered);

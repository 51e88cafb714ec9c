#pragma once
// The legacy project file (".qlp"): ANSI text lines, CR LF between them, in
// sections opened by "/name" and closed by "\name", beside a side folder (the
// file's path with ".Files" appended) that holds the message, the recipient
// table, the pattern data, the password files and the received mail.
//
// The reader checks the whole file and the side files it names before it
// changes anything of the project, so a damaged or hostile file leaves the
// project as it was. The writer refuses a project whose texts the format
// could not give back (a line break anywhere, a ";" where the reader stops
// at one, an "=" where it splits at one).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CProject;

namespace vellamora {

// The largest legacy project file the reader takes: its lines hold settings only.
inline constexpr std::uint64_t kMaxLegacyProjectBytes = std::uint64_t{8} << 20;

// 1 when the whole file was read into the project; 0 with the reason in the
// project's ErrorText and the project unchanged.
int ReadLegacyProjectFile(CProject& project, const std::wstring& path);
// 1 when the project file and its side folder were written; 0 with the
// reason in the project's ErrorText.
int WriteLegacyProjectFile(CProject& project, const std::wstring& path);

// What a project can hold that the legacy format has no place for; the
// numbers follow the texts that name them to the user.
enum class LegacyLoss : int {
  kServerPorts = 0,
  kConnectionSecurity,
  kRecipientColumns,
  kFilteringOutputs,
  kMailFolders,
  kCompany,
  kCryptoRates,
  kMainScript,
  // Lines of the legacy file the project was opened from that a save would
  // change or leave out (CProject::UnkeptLegacyLines).
  kUnreadText,
  // Lines a save would write that the opened file does not hold (CProject::AddedLegacyLines).
  kWrittenText,
  // Line ends of the opened file other than CR LF, which a save writes as CR LF.
  kLineEnds,
  // Characters of its texts or of its plain message that the ANSI code page lacks.
  kCharacters,
};
inline constexpr int kLegacyLossCount = 12;

// What saving the project in the legacy format would leave out or change, in
// the order of LegacyLoss; empty when the format keeps everything it has.
std::vector<LegacyLoss> LegacyFormatLosses(const CProject& project);
// What the user is shown of a loss: the lines a save changes, leaves out or
// adds, quoted, or the first characters the ANSI code page lacks; empty for the others.
std::wstring LegacyLossExamples(const CProject& project, LegacyLoss loss);

// Whether the bytes begin as a legacy project file does.
bool LooksLikeLegacyProject(std::string_view head);
// The side folder of a legacy project file.
std::wstring LegacySideFolder(const std::wstring& path);

}  // namespace vellamora

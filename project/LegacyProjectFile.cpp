#include "project/LegacyProjectFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/AnsiText.h"
#include "foundation/Files.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/PasswordFiles.h"
#include "project/PatternFieldList.h"
#include "project/PrivateFile.h"
#include "project/ProjectError.h"
#include "project/ProjectHtmlPages.h"
#include "project/ProjectSideText.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"

namespace vellamora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "Harrowell Project";
constexpr std::int32_t kNewestVersion = 5;
constexpr std::int32_t kWrittenVersion = 4;
// Password files hold a short text.
constexpr std::uint64_t kMaxPasswordFileBytes = 64 * 1024;

fs::path OsPath(const std::wstring& path) { return OsPathFromWide(path.c_str()); }

std::wstring Ansi(std::string_view text) { return AnsiToWideText(text); }

// What follows the key's "=" up to the given end.
enum class ValueEnd { kNextEquals, kSemicolon, kLineEnd };

std::string_view KeyOf(std::string_view line) { return line.substr(0, line.find('=')); }

std::string_view ValueOf(std::string_view line, ValueEnd end) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = line.substr(equals + 1);
  if (end == ValueEnd::kNextEquals) value = value.substr(0, value.find('='));
  if (end == ValueEnd::kSemicolon) value = value.substr(0, value.find(';'));
  return value;
}

// The leading decimal digits (none give 0); false when they pass 32 bits.
bool LeadingNumber(std::string_view text, std::int32_t& number) {
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return false;
  }
  number = static_cast<std::int32_t>(value);
  return true;
}

// Lines end at every run of CR characters; a line that begins with LF loses it.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cr = text.find('\r', start);
    std::string_view line = text.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start);
    if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    lines.push_back(line);
    if (cr == std::string_view::npos) break;
    start = text.find_first_not_of('\r', cr);
    if (start == std::string_view::npos) break;
  }
  return lines;
}

std::wstring Quoted(std::string_view line) {
  constexpr std::size_t kShown = 60;
  return L"\"" + Ansi(line.substr(0, kShown)) + (line.size() > kShown ? L"…\"" : L"\"");
}

// A path of the other platform, with "/" between folders.
std::wstring PathFromLine(std::string_view value) {
  std::wstring path = Ansi(value);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

// Walks the lines in their order and keeps what they set as changes to make
// once the whole file and its side files have passed.
class LegacyReader {
 public:
  explicit LegacyReader(std::string_view text) : lines_(SplitLines(text)) {}

  bool Walk() {
    if (!Fixed(kHeader)) return false;
    std::string_view line;
    if (!Key("Version", line)) return false;
    if (!Number(ValueOf(line, ValueEnd::kLineEnd), version)) return false;
    if (version < 1 || version > kNewestVersion)
      return Fail(L"the file is of version " + std::to_wstring(version) + L"; this program reads versions 1 to " +
                  std::to_wstring(kNewestVersion) + L".");
    if (!Fixed("/Send") || !Fixed("/AddressMans") || !Key("Sepparator", line)) return false;
    separator = ValueOf(line, ValueEnd::kNextEquals);
    SetText(&CProjectSettings::Separator, separator);
    if (version == 1) {
      // The table of a version 1 file lives outside it; later versions have no line that names it.
      if (!Key("LoadFile", line)) return false;
      tableFile = PathFromLine(ValueOf(line, ValueEnd::kNextEquals));
    }
    if (!Fixed("\\AddressMans") || !Fixed("/Subject") || !Any(line)) return false;
    if (!line.empty()) changes.push_back([subject = Ansi(line)](CProject& p) { p.Subject = subject; });
    if (!Fixed("\\Subject")) return false;
    if (version != 2 && !MessageSection()) return false;
    if (Peek() == "/Variables" && !VariablesSection()) return false;
    if (!Fixed("/FileList")) return false;
    while (Any(line) && line != "\\FileList") {
      if (KeyOf(line) != "LoadFile") return Expected(L"\"LoadFile=\" or \"\\FileList\"", line);
      // The path is kept with "/" between its folders.
      changes.push_back(
          [file = PathFromLine(ValueOf(line, ValueEnd::kLineEnd))](CProject& p) { p.Files.push_back(file); });
    }
    if (line != "\\FileList") return false;
    if (!Fixed("/Options") || !OptionsSection() || !Fixed("\\Send")) return false;
    if (version != 1 && !(Fixed("/Check") && CheckSection() && Fixed("/TableBuildColumns") && Any(line) &&
                          TableBuildColumns(line) && Fixed("\\TableBuildColumns")))
      return false;
    // What follows the last section is passed over.
    return true;
  }

  std::int32_t version = 0;
  std::string_view separator;
  std::optional<std::wstring> messageName;
  std::optional<std::int32_t> messageType;
  std::wstring patternFiles;
  std::wstring tableFile;  // version 1: the table's own path
  std::vector<std::function<void(CProject&)>> changes;
  std::wstring error;

 private:
  bool Fail(std::wstring why) {
    error = std::move(why);
    return false;
  }
  bool Expected(const std::wstring& what, std::string_view found) {
    return Fail(L"line " + std::to_wstring(next_) + L" should be " + what + L" but is " + Quoted(found) + L".");
  }

  std::string_view Peek() const { return next_ < lines_.size() ? lines_[next_] : std::string_view(); }
  // The next line, whatever it holds; false at the end of the file.
  bool Any(std::string_view& line) {
    if (next_ >= lines_.size())
      return Fail(L"the file ends after line " + std::to_wstring(lines_.size()) +
                  L", before the project is complete: it is cut short.");
    line = lines_[next_++];
    return true;
  }
  bool Fixed(std::string_view fixed) {
    std::string_view line;
    if (!Any(line)) return false;
    return line == fixed || Expected(L"\"" + Ansi(fixed) + L"\"", line);
  }
  bool Key(std::string_view key, std::string_view& line) {
    if (!Any(line)) return false;
    return KeyOf(line) == key || Expected(L"\"" + Ansi(key) + L"=\"", line);
  }
  bool Number(std::string_view value, std::int32_t& number) {
    if (!LeadingNumber(value, number))
      return Fail(L"line " + std::to_wstring(next_) + L" holds a number too large: " + Quoted(lines_[next_ - 1]) +
                  L".");
    return true;
  }

  void SetText(std::wstring CProjectSettings::*member, std::string_view value) {
    if (value.empty()) return;  // an empty value leaves its member as it was
    changes.push_back([member, text = Ansi(value)](CProject& p) { p.SettingsRecord.get()->*member = text; });
  }
  bool SetNumber(std::int32_t CProjectSettings::*member, std::string_view value) {
    std::int32_t number = 0;
    if (!Number(value, number)) return false;
    if (!value.empty()) changes.push_back([member, number](CProject& p) { p.SettingsRecord.get()->*member = number; });
    return true;
  }
  template <typename Apply>
  void Set(std::string_view value, Apply apply) {
    if (!value.empty()) changes.push_back(apply);
  }

  bool MessageSection() {
    std::string_view line;
    if (!Fixed("/Message")) return false;
    while (Any(line) && line != "\\Message") {
      const std::string_view key = KeyOf(line);
      if (key != "LoadFile" && key != "Type") continue;
      const std::string_view value = ValueOf(line, ValueEnd::kNextEquals);
      if (key == "LoadFile" && !value.empty()) messageName = Ansi(value);
      if (key == "Type" && !value.empty()) {
        std::int32_t type = 0;
        if (!Number(value, type)) return false;
        messageType = type;
        changes.push_back([type](CProject& p) { p.SettingsRecord->MessageType = type; });
      }
    }
    return line == "\\Message";
  }

  bool VariablesSection() {
    std::string_view line;
    if (!Fixed("/Variables")) return false;
    while (Any(line) && line != "\\Variables") {
      changes.push_back([name = Ansi(KeyOf(line)), value = Ansi(ValueOf(line, ValueEnd::kLineEnd))](CProject& p) {
        p.SettingsRecord->VariableNames.push_back(name);
        p.SettingsRecord->VariableValues.push_back(value);
      });
    }
    return line == "\\Variables";
  }

  // The lines that follow a key by their place rather than their own key.
  bool Following(std::initializer_list<std::int32_t CProjectSettings::*> numbers) {
    std::string_view line;
    for (auto member : numbers) {
      if (!Any(line)) return false;
      if (line == "\\Options") return Expected(L"a setting", line);
      if (!SetNumber(member, ValueOf(line, ValueEnd::kSemicolon))) return false;
    }
    return true;
  }

  bool OptionsSection() {
    using S = CProjectSettings;
    std::string_view line;
    while (Any(line) && line != "\\Options") {
      const std::string_view key = KeyOf(line), value = ValueOf(line, ValueEnd::kSemicolon);
      if (key == "Name") {
        SetText(&S::Name, value);
      } else if (key == "SMTP") {
        SetText(&S::SmtpServer, value);
      } else if (key == "EMail") {
        SetText(&S::EMail, value);
      } else if (key == "PasswordOptions" || key == "AcountName") {
        if (key == "PasswordOptions") {
          if (!SetNumber(&S::UseLogin, value) || !Any(line)) return false;
          if (line == "\\Options") return Expected(L"\"AcountName=\"", line);
        }
        SetText(&S::Login, ValueOf(line, ValueEnd::kSemicolon));
        if (version == 1) {  // the SMTP password in clear follows
          if (!Any(line)) return false;
          if (line == "\\Options") return Expected(L"\"Password=\"", line);
          SetText(&S::SmtpPassword, ValueOf(line, ValueEnd::kSemicolon));
        }
      } else if (key == "MultiSend") {
        if (!SetNumber(&S::MultiSend, value) || !Following({&S::TypeTime, &S::Count, &S::Time, &S::FullSend}))
          return false;
      } else if (key == "TypeTime" || key == "Count" || key == "Time" || key == "FullSend") {
        if (!SetNumber(key == "TypeTime" ? &S::TypeTime
                       : key == "Count"  ? &S::Count
                       : key == "Time"   ? &S::Time
                                         : &S::FullSend,
                       value))
          return false;
      } else if (key == "SendEncode" && version >= 2) {
        if (!SetNumber(&S::SendEncode, value)) return false;
      }
    }
    return line == "\\Options";
  }

  bool CheckSection() {
    using S = CProjectSettings;
    std::string_view line;
    const auto value = [this, &line] { return ValueOf(line, ValueEnd::kSemicolon); };
    if (!Key("User", line)) return false;
    SetText(&S::Pop3Login, value());
    if (!Key("Server", line)) return false;
    SetText(&S::Pop3Server, value());
    std::int32_t sort = 0;
    if (!Key("DelMail", line) || !SetNumber(&S::DelMail, value()) || !Key("IsTitleSort", line) ||
        !Number(value(), sort))
      return false;
    Set(value(), [sort](CProject& p) { p.SettingsRecord->TableBuild->IsTitleSort = sort; });
    if (!Key("BuildTable", line) || !SetNumber(&S::BuildTable, value()) || !Key("CheckEncode", line) ||
        !SetNumber(&S::CheckEncode, value()))
      return false;
    if (version < 4) return Fixed("\\Check");
    if (!Key("CreateFiles", line) || !SetNumber(&S::CreateFiles, value()) || !Key("PatternItemFile", line))
      return false;
    Set(value(), [text = Ansi(value())](CProject& p) { p.SettingsRecord->PatternFields->PatternItemFile = text; });
    if (!Key("PatternFiles", line)) return false;
    patternFiles = Ansi(value());
    Set(value(), [text = patternFiles](CProject& p) { p.SettingsRecord->PatternFields->PatternFiles = text; });
    std::int32_t titleFlag = 0;
    if (!Key("IsCreateFilesTitle", line) || !Number(value(), titleFlag)) return false;
    Set(value(), [titleFlag](CProject& p) { p.SettingsRecord->PatternFields->IsCreateFilesTitle = titleFlag; });
    if (!Key("CreateFilesTitle", line)) return false;
    Set(value(), [text = Ansi(value())](CProject& p) { p.SettingsRecord->PatternFields->CreateFilesTitle = text; });
    if (Peek() != "\\Check") {
      std::int32_t deleteFiles = 0;
      if (!Key("PatternDelFiles", line) || !Number(value(), deleteFiles)) return false;
      Set(value(), [deleteFiles](CProject& p) { p.SettingsRecord->PatternFields->PatternDelFiles = deleteFiles; });
    }
    return Fixed("\\Check");
  }

  bool TableBuildColumns(std::string_view line) {
    std::vector<std::wstring> columns;
    for (std::size_t start = 0; start <= line.size();) {
      const std::size_t comma = std::min(line.find(',', start), line.size());
      if (comma > start) columns.push_back(Ansi(line.substr(start, comma - start)));  // an empty one is not kept
      start = comma + 1;
    }
    changes.push_back([columns](CProject& p) {
      auto& list = p.SettingsRecord->TableBuild->columns;
      list.insert(list.end(), columns.begin(), columns.end());
    });
    return true;
  }

  std::vector<std::string_view> lines_;
  std::size_t next_ = 0;
};

// The side files the reader takes, read and checked before the project changes.
struct SideFiles {
  std::optional<std::wstring> message;
  std::wstring messageUnreadablePlaces;  // of a page, as LoadedHtmlPage notes them
  bool messageMissing = false;           // named (or implied) but not beside the file
  std::optional<std::string> table;
  PatternFieldList pattern;
  std::optional<std::wstring> smtpPassword, pop3Password;
};

std::optional<ProjectError> ReadPasswordSideFile(const fs::path& path, std::optional<std::wstring>& password) {
  const SideFileContent side = ReadSideFile(path, kMaxPasswordFileBytes);
  switch (side.read) {
    case SideFileRead::kMissing: return std::nullopt;
    case SideFileRead::kRefused: return ProjectError{side.refusal};
    case SideFileRead::kRead: break;
  }
  std::wstring text;
  if (ReadPasswordFile(Utf8ToWide(path.string()), text) == 1) password = std::move(text);
  return std::nullopt;
}

// The message file the project file names; version 2 has no line for it and takes message.txt.
std::optional<std::wstring> MessageNameOf(const LegacyReader& reader) {
  return reader.version == 2 ? L"message.txt" : reader.messageName;
}

// A message the file names (or, in version 2, implies) and the side folder
// lacks opens empty, as a file kept without its folder would; the Open
// command tells it.
std::optional<ProjectError> ReadSideFiles(const LegacyReader& reader, const fs::path& side, std::int32_t currentType,
                                          SideFiles& files) {
  if (const std::optional<std::wstring> messageName = MessageNameOf(reader)) {
    if (!IsPlainFileName(*messageName))
      return ProjectError{L"the file names its message \"" + *messageName + L"\", which is not a plain file name in " +
                          Utf8ToWide(side.string()) + L"."};
    const fs::path path = side / WideToUtf8(*messageName);
    const SideFileContent message = ReadSideFile(path, kMaxSideFileBytes);
    switch (message.read) {
      case SideFileRead::kRefused: return ProjectError{message.refusal};
      case SideFileRead::kMissing: files.messageMissing = true; break;
      case SideFileRead::kRead: {
        const ProjectHtmlPages& pages = GetProjectHtmlPages();
        const bool html = reader.messageType.value_or(currentType) == 1;
        if (html && pages.load) {
          LoadedHtmlPage page = pages.load(Utf8ToWide(path.string()));
          files.message = std::move(page.text);
          files.messageUnreadablePlaces = std::move(page.unreadablePlaces);
        } else {
          files.message = Ansi(message.bytes);
        }
      }
    }
  }
  if (reader.version >= 2) {
    SideFileContent table = ReadSideFile(side / "table.lst", kMaxSideFileBytes);
    switch (table.read) {
      case SideFileRead::kRefused: return ProjectError{table.refusal};
      case SideFileRead::kMissing: break;
      case SideFileRead::kRead: files.table = std::move(table.bytes);
    }
  }
  if (!reader.patternFiles.empty()) {
    if (!IsPlainFileName(reader.patternFiles))
      return ProjectError{L"the file names its pattern data \"" + reader.patternFiles +
                          L"\", which is not a plain file name in " + Utf8ToWide(side.string()) + L"."};
    const fs::path path = side / WideToUtf8(reader.patternFiles);
    const SideFileContent pattern = ReadSideFile(path, kMaxSideFileBytes);
    switch (pattern.read) {
      case SideFileRead::kRefused: return ProjectError{pattern.refusal};
      case SideFileRead::kMissing: break;
      case SideFileRead::kRead:
        if (const PatternImageRead read = files.pattern.AppendWholeRecords(pattern.bytes.data(), pattern.bytes.size());
            read != PatternImageRead::kRead)
          return ProjectError{L"the pattern-data file " + Utf8ToWide(path.string()) + PatternImageFault(read)};
    }
  }
  if (reader.version >= 2)
    if (auto failure = ReadPasswordSideFile(side / "password.ps", files.smtpPassword)) return failure;
  return ReadPasswordSideFile(side / "passwordPOP3.ps", files.pop3Password);
}

// The numbered messages N.txt of one folder, from 1 up to the first number
// that has no file; only plain files are copied, and a copy that fails does
// not stop the walk.
void CopyNumberedMessages(const fs::path& from, const fs::path& to) {
  std::error_code error;
  for (unsigned n = 1;; ++n) {
    const std::string name = std::to_string(n) + ".txt";
    const fs::file_status status = fs::symlink_status(from / name, error);
    if (!fs::exists(status)) return;
    if (fs::is_regular_file(status)) fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, error);
  }
}

void EmptyFolder(const fs::path& folder) {
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
    fs::remove_all(it->path(), error);  // removes links as links
}

// The received mail of the side folder into the project's own store.
void FillMailStore(CProject& project, const fs::path& side) {
  if (project.MailStore.empty() && project.CreateMailStore() != 1) return;
  const fs::path store = OsPath(project.MailStore);
  for (const char* kind : {"Body", "Full"}) {
    EmptyFolder(store / kind);
    CopyNumberedMessages(side / "Mail.In" / kind, store / kind);
  }
}

// ---- writing ----

template <typename Line>
std::string JoinedLines(const std::vector<Line>& lines, bool finalBreak) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text.append(i == 0 ? "" : "\r\n").append(lines[i]);
  if (finalBreak && !lines.empty()) text.append("\r\n");
  return text;
}

// The texts of the project as lines, refused where the reader would not give them back.
class LegacyLines {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  // A value line; the value may not hold the characters the reader ends it at.
  void Add(std::string_view key, const std::wstring& value, std::string_view forbidden, const wchar_t* what) {
    NoteCharacters(value);
    const std::string text = WideToAnsiText(value);
    const std::size_t bad = text.find_first_of(std::string("\r\n").append(forbidden));
    if (bad != std::string::npos && error.empty()) {
      error =
          std::wstring(L"The project cannot be saved in this format: ") + what + L" holds " +
          (text[bad] == '\r' || text[bad] == '\n' ? std::wstring(L"a line break")
                                                  : L"\"" + std::wstring(1, static_cast<wchar_t>(text[bad])) + L"\"") +
          L", which the format cannot keep. Save the project as a .vdx file.";
    }
    lines_.push_back(std::string(key).append(key.empty() ? "" : "=").append(text));
  }
  void Add(std::string_view key, std::int32_t number) { Add(std::string(key) + "=" + std::to_string(number)); }

  // CR LF between the lines, and after the last when the file is to end with a line break.
  std::string Joined(bool finalBreak) const { return JoinedLines(lines_, finalBreak); }
  const std::vector<std::string>& Lines() const { return lines_; }
  // Notes the characters of a text the ANSI code page lacks, which the file cannot hold.
  void NoteCharacters(const std::wstring& text) {
    if (outsideAnsi.size() >= kShownCharacters || FitsAnsiCodePage(text)) return;
    for (const wchar_t c : CharactersOutsideAnsi(text, kShownCharacters))
      if (outsideAnsi.size() < kShownCharacters && outsideAnsi.find(c) == std::wstring::npos) outsideAnsi += c;
  }
  std::wstring error;
  // The first few characters of the texts that the ANSI code page lacks.
  std::wstring outsideAnsi;

 private:
  static constexpr std::size_t kShownCharacters = 8;
  std::vector<std::string> lines_;
};

std::wstring NameOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// The side files' names the writer uses: the project's own, else the usual ones.
struct SideNames {
  std::wstring message, pattern;
};
SideNames SideNamesOf(const CProject& project) {
  const CProjectSettings& settings = *project.SettingsRecord;
  SideNames names{NameOf(project.MessageFile), settings.PatternFields->PatternFiles};
  if (names.message.empty()) names.message = settings.MessageType == 1 ? L"message.htm" : L"message.txt";
  if (!settings.PatternFields->fields.empty() && names.pattern.empty()) names.pattern = L"pattern_data.txt";
  return names;
}

// The plain message goes into its side file in the ANSI code page; an HTML
// message is a page, written in a charset that holds it (HtmlPageBytes).
bool MessageIsAnsiText(const CProject& project) {
  return project.SettingsRecord->MessageType != 1 || !GetProjectHtmlPages().pageBytes;
}

// The recipient table goes into its side file in the ANSI code page, as the
// format's readers take it: the characters that page lacks are noted.
void NoteTableCharacters(const CTable& table, LegacyLines& out) {
  const auto note = [&out](std::wstring_view text) {
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0 || c >= 0x80; }))
      out.NoteCharacters(std::wstring(text));
  };
  for (int c = 0; c < table.GetColumnCount(); ++c) note(table.GetColumnName(c));
  for (int r = 0; r < table.GetRowCount(); ++r)
    for (int c = 0; c < table.GetColumnCount(); ++c)
      if (const CTableCell* cell = table.GetCell(r, c); cell && cell->text) note(cell->text);
}

// The lines of the file, with the characters the file, its plain message and its table cannot hold.
LegacyLines BuildLines(const CProject& project, const SideNames& names) {
  const std::wstring& messageName = names.message;
  const std::wstring& patternFiles = names.pattern;
  const CProjectSettings& s = *project.SettingsRecord;
  LegacyLines out;
  if (MessageIsAnsiText(project)) out.NoteCharacters(project.MessageText);
  NoteTableCharacters(project.Recipients, out);
  out.Add(std::string(kHeader));
  out.Add("Version", kWrittenVersion);
  out.Add("/Send");
  out.Add("/AddressMans");
  out.Add("Sepparator", s.Separator, "=", L"the column separator");
  out.Add("\\AddressMans");
  out.Add("/Subject");
  out.Add("", project.Subject, "", L"the subject");
  out.Add("\\Subject");
  out.Add("/Message");
  out.Add("LoadFile", messageName, "=", L"the message file name");
  out.Add("Type", s.MessageType);
  out.Add("\\Message");
  if (!s.VariableNames.empty()) {
    out.Add("/Variables");
    for (std::size_t i = 0; i < s.VariableNames.size(); ++i) {
      const std::wstring value = i < s.VariableValues.size() ? s.VariableValues[i] : std::wstring();
      out.Add("", s.VariableNames[i] + L"=" + value, "", L"a user variable");
      if (s.VariableNames[i].find(L'=') != std::wstring::npos && out.error.empty())
        out.error = L"The project cannot be saved in this format: the variable name \"" + s.VariableNames[i] +
                    L"\" holds \"=\", which the format cannot keep. Save the project as a .vdx file.";
    }
    out.Add("\\Variables");
  }
  out.Add("/FileList");
  for (const std::wstring& file : project.Files) out.Add("LoadFile", file, "", L"an attached file's path");
  out.Add("\\FileList");
  out.Add("/Options");
  out.Add("Name", s.Name, ";", L"the sender name");
  out.Add("SMTP", s.SmtpServer, ";", L"the SMTP server");
  out.Add("EMail", s.EMail, ";", L"the sender address");
  out.Add("PasswordOptions", s.UseLogin);
  out.Add("AcountName", s.Login, ";", L"the SMTP login");
  out.Add("MultiSend", s.MultiSend);
  out.Add("TypeTime", s.TypeTime);
  out.Add("Count", s.Count);
  out.Add("Time", s.Time);
  out.Add("FullSend", s.FullSend);
  out.Add("SendEncode", s.SendEncode);
  out.Add("\\Options");
  out.Add("\\Send");
  out.Add("/Check");
  out.Add("User", s.Pop3Login, ";", L"the POP3 login");
  out.Add("Server", s.Pop3Server, ";", L"the POP3 server");
  out.Add("DelMail", s.DelMail);
  out.Add("IsTitleSort", s.TableBuild->IsTitleSort);
  out.Add("BuildTable", s.BuildTable);
  out.Add("CheckEncode", s.CheckEncode);
  out.Add("CreateFiles", s.CreateFiles);
  out.Add("PatternItemFile", s.PatternFields->PatternItemFile, ";", L"the pattern item file");
  out.Add("PatternFiles", patternFiles, ";", L"the pattern-data file name");
  out.Add("IsCreateFilesTitle", s.PatternFields->IsCreateFilesTitle);
  out.Add("CreateFilesTitle", s.PatternFields->CreateFilesTitle, ";", L"the title of created files");
  out.Add("PatternDelFiles", s.PatternFields->PatternDelFiles);
  out.Add("\\Check");
  out.Add("/TableBuildColumns");
  std::wstring columns;
  for (const std::wstring& column : s.TableBuild->columns) {
    if (column.find(L',') != std::wstring::npos && out.error.empty())
      out.error = L"The project cannot be saved in this format: the built table's column \"" + column +
                  L"\" holds \",\", which the format cannot keep. Save the project as a .vdx file.";
    columns += (columns.empty() ? L"" : L",") + column;
  }
  out.Add("", columns, "", L"a column name of the built table");
  out.Add("\\TableBuildColumns");
  return out;
}

// Writes a side file, or removes it when there is nothing to keep in it.
bool WriteOrRemove(CProject& project, const fs::path& path, const std::optional<std::string>& bytes) {
  std::error_code error;
  if (!bytes) {
    fs::remove(path, error);
    return true;
  }
  if (WritePrivateFile(path, *bytes)) return true;
  project.ErrorText = L"Cannot write " + Utf8ToWide(path.string());
  return false;
}

// The lines of an opened file as the reader takes them, and whether a line
// break (CR, or CR LF) ends the file, which the writer then keeps.
struct OpenedLines {
  std::vector<std::string_view> lines;
  bool finalBreak = false;
};
OpenedLines SplitOpenedFile(std::string_view text) {
  OpenedLines opened{SplitLines(text)};
  const bool endsWithCrLf = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
  opened.finalBreak = (!text.empty() && text.back() == '\r') || endsWithCrLf;
  // The LF of a last CR LF is read as an empty line of its own.
  if (endsWithCrLf && !opened.lines.empty() && opened.lines.back().empty()) opened.lines.pop_back();
  return opened;
}

// Beyond these bounds the middle part two files do not share is taken as changed
// as a whole: it is still named, only not matched line by line.
constexpr std::size_t kMaxMatchedEdits = 1000;
constexpr std::uint64_t kMaxMatchingSteps = 64'000'000;  // lines walked, and their bytes

// Marks the lines of a and b that a shortest edit script from a to b keeps
// (Myers' greedy walk over the diagonals); false, with nothing marked, when
// that script takes more edits or steps than the bounds allow.
bool MarkCommonLines(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                     std::vector<char>& keptA, std::vector<char>& keptB) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
  const long most = std::min<long>(n + m, static_cast<long>(kMaxMatchedEdits));
  const long offset = most + 1;
  // v[offset + k]: the furthest x reached on diagonal k = x - y.
  std::vector<std::int32_t> v(static_cast<std::size_t>(2 * most + 3), 0);
  // v over the diagonals -d-1 .. d+1 as each round d began.
  std::vector<std::vector<std::int32_t>> rounds;
  std::uint64_t steps = 0;
  for (long d = 0; d <= most; ++d) {
    rounds.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
    for (long k = -d; k <= d; k += 2) {
      long x = k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      long y = x - k;
      for (; x < n && y < m && a[x] == b[y]; ++x, ++y)
        if ((steps += 1 + a[x].size()) > kMaxMatchingSteps) return false;
      v[offset + k] = static_cast<std::int32_t>(x);
      if (x < n || y < m) continue;
      // Walked back from the end, each diagonal stretch is a run of kept lines.
      for (long back = d; back >= 0; --back) {
        const std::vector<std::int32_t>& before = rounds[static_cast<std::size_t>(back)];
        const auto at = [&before, back](long diagonal) {
          return before[static_cast<std::size_t>(diagonal + back + 1)];
        };
        const long diagonal = x - y;
        const long previous = diagonal == -back || (diagonal != back && at(diagonal - 1) < at(diagonal + 1))
                                  ? diagonal + 1
                                  : diagonal - 1;
        const long startX = back == 0 ? 0 : at(previous);
        const long startY = back == 0 ? 0 : startX - previous;
        for (; x > startX && y > startY; --x, --y) keptA[x - 1] = keptB[y - 1] = 1;
        x = startX;
        y = startY;
      }
      return true;
    }
  }
  return false;
}

// What saving the project as it was read would change in the file it was
// read from, found by comparing the two: the opened file's lines it would
// not write back, the lines it would write that the file lacks, and whether
// line ends other than CR LF would change.
void NoteWhatASaveChanges(CProject& project, std::string_view opened) {
  const OpenedLines from = SplitOpenedFile(opened);
  project.LegacyFinalLineBreak = from.finalBreak ? 1 : 0;
  const LegacyLines written = BuildLines(project, SideNamesOf(project));
  const std::vector<std::string_view> to(written.Lines().begin(), written.Lines().end());
  // The lines both begin and end with are kept as they stand; the part between is matched line by line.
  std::size_t head = 0, tail = 0;
  while (head < from.lines.size() && head < to.size() && from.lines[head] == to[head]) ++head;
  while (tail < from.lines.size() - head && tail < to.size() - head &&
         from.lines[from.lines.size() - 1 - tail] == to[to.size() - 1 - tail])
    ++tail;
  const std::vector<std::string_view> middleFrom(from.lines.begin() + head, from.lines.end() - tail);
  const std::vector<std::string_view> middleTo(to.begin() + head, to.end() - tail);
  std::vector<char> keptFrom(middleFrom.size(), 0), keptTo(middleTo.size(), 0);
  if (!MarkCommonLines(middleFrom, middleTo, keptFrom, keptTo)) {
    std::fill(keptFrom.begin(), keptFrom.end(), 0);
    std::fill(keptTo.begin(), keptTo.end(), 0);
  }
  project.UnkeptLegacyLines.clear();
  project.AddedLegacyLines.clear();
  for (std::size_t i = 0; i < middleFrom.size(); ++i)
    if (!keptFrom[i]) project.UnkeptLegacyLines.push_back(Ansi(middleFrom[i]));
  for (std::size_t i = 0; i < middleTo.size(); ++i)
    if (!keptTo[i]) project.AddedLegacyLines.push_back(Ansi(middleTo[i]));
  project.LegacyLineEndsChange = JoinedLines(from.lines, from.finalBreak) != opened ? 1 : 0;
}

}  // namespace

std::vector<LegacyLoss> LegacyFormatLosses(const CProject& project) {
  const CProjectSettings& s = *project.SettingsRecord;
  const auto hasRules = [](const std::unique_ptr<RuleSet>& rules) { return rules && rules->GetCount() > 0; };
  const bool filtering =
      s.DbCreate != 0 || hasRules(s.DatabaseRules) || hasRules(s.CreateFilesRules) || hasRules(s.BuildTableRules) ||
      (s.BuildTableColumns && s.BuildTableColumns->GetRowCount() > 0) || !s.TableBuild->Title.empty() ||
      !s.TableBuild->SaveToTableName.empty() || !(s.DatabaseRules->connection == DbConnectionSettings());
  // The legacy file keeps the table; opened again, its columns are chosen by their captions.
  std::vector<std::wstring> captions;
  for (int j = 0; j < project.Recipients.GetColumnCount(); ++j) captions.push_back(project.Recipients.GetColumnName(j));
  const bool present[kLegacyLossCount] = {
      // (in the order of LegacyLoss)
      s.SmtpPort != 25 || s.Pop3Port != 110,
      s.SecurityType != 0 || s.POP3SecurityType != 0,
      StoredColumnsChooseOthers(s, captions),
      filtering,
      !s.ReceiveMailFolder.empty() || !s.FilteredMailFolder.empty() || s.DeleteFilteredMail != 0,
      !s.MyFirm.empty(),
      !s.CryptoAPIKey.empty() || s.CryptoBirge != 0 || s.UsingBufferingReadDataCryptoBirge != 0 ||
          s.CryptoTimeBuffering != 0.0f || s.CryptoTimeBufferingType != 0,
      !s.MainScript.empty(),
      !project.UnkeptLegacyLines.empty(),
      !project.AddedLegacyLines.empty(),
      project.LegacyLineEndsChange != 0,
      !BuildLines(project, SideNamesOf(project)).outsideAnsi.empty(),
  };
  std::vector<LegacyLoss> losses;
  for (int i = 0; i < kLegacyLossCount; ++i)
    if (present[i]) losses.push_back(static_cast<LegacyLoss>(i));
  return losses;
}

std::wstring LegacyLossExamples(const CProject& project, LegacyLoss loss) {
  if (loss == LegacyLoss::kCharacters) return BuildLines(project, SideNamesOf(project)).outsideAnsi;
  if (loss != LegacyLoss::kUnreadText && loss != LegacyLoss::kWrittenText) return {};
  // Every line is named, up to what a box can show.
  constexpr std::size_t kShownLines = 12, kShownLength = 60;
  std::wstring examples;
  const std::vector<std::wstring>& lines =
      loss == LegacyLoss::kUnreadText ? project.UnkeptLegacyLines : project.AddedLegacyLines;
  for (std::size_t i = 0; i < lines.size() && i < kShownLines; ++i)
    examples +=
        (i ? L", \"" : L"\"") + lines[i].substr(0, kShownLength) + (lines[i].size() > kShownLength ? L"…\"" : L"\"");
  return lines.size() > kShownLines ? examples + L", … (+" + std::to_wstring(lines.size() - kShownLines) + L")"
                                    : examples;
}

bool LooksLikeLegacyProject(std::string_view head) {
  return head.substr(0, kHeader.size()) == kHeader && (head.size() == kHeader.size() || head[kHeader.size()] == '\r');
}

std::wstring LegacySideFolder(const std::wstring& path) { return path + L".Files"; }

int ReadLegacyProjectFile(CProject& project, const std::wstring& path) {
  const auto fail = [&](const std::wstring& why) {
    project.ErrorText = L"Cannot open the project " + path + L": " + why;
    return 0;
  };
  const SideFileContent file = ReadSideFile(OsPath(path), kMaxLegacyProjectBytes, true);
  switch (file.read) {
    case SideFileRead::kMissing: return fail(L"the file is not there.");
    case SideFileRead::kRefused: return fail(file.refusal);
    case SideFileRead::kRead: break;
  }
  const std::string& bytes = file.bytes;
  if (bytes.empty()) return fail(L"the file is empty.");
  if (bytes.find('\0') != std::string::npos) return fail(L"the file holds zero bytes; it is not a project's text.");
  LegacyReader reader(bytes);
  if (!reader.Walk()) return fail(reader.error);
  const std::wstring side = LegacySideFolder(path);
  SideFiles files;
  if (const auto failure = ReadSideFiles(reader, OsPath(side), project.SettingsRecord->MessageType, files))
    return fail(failure->message);

  // Everything has passed: now the project changes.
  CProjectSettings& settings = *project.SettingsRecord;
  for (const auto& change : reader.changes) change(project);
  project.Version = reader.version;
  project.WorkFolder = side;
  project.TableSourcePath = reader.version == 1 ? reader.tableFile : side + L"/table.lst";
  if (reader.version == 2)
    project.MessageFile = side + L"/message.txt";
  else if (reader.messageName)
    project.MessageFile = side + L"/" + *reader.messageName;
  if (reader.version >= 2) project.SaveListFile = side + L"/savelist.lst";
  project.SmtpPasswordFile = side + L"/password.ps";
  project.Pop3PasswordFile = side + L"/passwordPOP3.ps";
  project.BuildTableFile = side + L"/buildtable.lst";
  if (files.message) project.MessageText = *files.message;
  project.UnreadableMessagePlaces = std::move(files.messageUnreadablePlaces);
  if (files.messageMissing) project.MissingMessage = NameOf(side) + L"/" + MessageNameOf(reader).value_or(L"");
  if (files.table) {
    project.TableText = SideTextFromBytes(*files.table);
    project.Recipients.Clear();
    project.Recipients.ParseProjectTableText(*files.table);
    project.TableChanged = 1;  // no work folder holds it yet: the next save writes it
  }
  for (PatternField& field : files.pattern.fields) settings.PatternFields->fields.push_back(std::move(field));
  if (files.smtpPassword) settings.SmtpPassword = *files.smtpPassword;
  if (files.pop3Password) settings.Pop3Password = *files.pop3Password;
  FillMailStore(project, OsPath(side));
  NoteWhatASaveChanges(project, bytes);
  return 1;
}

int WriteLegacyProjectFile(CProject& project, const std::wstring& path) {
  CProjectSettings& settings = *project.SettingsRecord;
  const SideNames names = SideNamesOf(project);
  const std::wstring& messageName = names.message;
  const std::wstring& patternFiles = names.pattern;
  const bool hasPattern = !settings.PatternFields->fields.empty();
  if (!IsPlainFileName(messageName) || (!patternFiles.empty() && !IsPlainFileName(patternFiles))) {
    project.ErrorText = L"The project cannot be saved in this format: its side files must have plain file names.";
    return 0;
  }
  if (const std::wstring* tooLong = settings.PatternFields->TooLongText()) {
    project.ErrorText = PatternTextTooLongFault(*tooLong);
    return 0;
  }
  const LegacyLines lines = BuildLines(project, names);
  if (!lines.error.empty()) {
    project.ErrorText = lines.error;
    return 0;
  }

  // The side folder first, so that a project file is never left naming files that were not written.
  const std::wstring side = LegacySideFolder(path);
  const fs::path sidePath = OsPath(side);
  std::error_code error;
  if (!fs::is_directory(sidePath, error) && ::mkdir(sidePath.c_str(), S_IRWXU) != 0) {
    project.ErrorText = L"Cannot make the project's folder " + side;
    return 0;
  }
  const ProjectHtmlPages& pages = GetProjectHtmlPages();
  // A page keeps the mark of the file it was read from: the one chosen since, else the project's own.
  const std::wstring& readFrom = project.HtmlSourceFile.empty() ? project.MessageFile : project.HtmlSourceFile;
  const std::string message =
      MessageIsAnsiText(project) ? WideToAnsiText(project.MessageText) : pages.pageBytes(project.MessageText, readFrom);
  const bool hasTable = project.Recipients.GetRowCount() > 0 && project.Recipients.GetColumnCount() > 0;
  std::optional<std::string> pattern;
  if (hasPattern) {
    std::int32_t length = 0;
    const std::unique_ptr<char[]> image(settings.PatternFields->Flatten(&length));
    pattern = std::string(image.get(), static_cast<std::size_t>(length));
  }
  if (!WriteOrRemove(project, sidePath / WideToUtf8(messageName), message) ||
      !WriteOrRemove(project, sidePath / "table.lst",
                     hasTable ? std::optional(project.Recipients.FormatTableText()) : std::nullopt) ||
      (!patternFiles.empty() && !WriteOrRemove(project, sidePath / WideToUtf8(patternFiles), pattern)))
    return 0;
  if (WritePasswordFile(side + L"/password.ps", settings.SmtpPassword) != 1 ||
      WritePasswordFile(side + L"/passwordPOP3.ps", settings.Pop3Password) != 1) {
    project.ErrorText = L"Cannot write the password files into " + side;
    return 0;
  }
  for (const char* kind : {"Body", "Full"}) {
    const fs::path folder = sidePath / "Mail.In" / kind;
    fs::create_directories(folder, error);
    if (!project.MailStore.empty()) CopyNumberedMessages(OsPath(project.MailStore) / kind, folder);
  }
  if (!WritePrivateFile(OsPath(path), lines.Joined(project.LegacyFinalLineBreak != 0))) {
    project.ErrorText = L"Cannot write the project file " + path;
    return 0;
  }
  project.MessageFile = side + L"/" + messageName;
  settings.PatternFields->PatternFiles = patternFiles;
  project.SmtpPasswordFile = side + L"/password.ps";
  project.Pop3PasswordFile = side + L"/passwordPOP3.ps";
  project.BuildTableFile = side + L"/buildtable.lst";
  return 1;
}

}  // namespace vellamora

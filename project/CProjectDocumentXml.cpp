// document.xml: the project's main document in the work folder.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Files.h"
#include "foundation/TextBuffers.h"
#include "foundation/TextConversions.h"
#include "formula/FoundationBridge.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CTableCell.h"
#include "project/PasswordFiles.h"
#include "project/PrivateFile.h"
#include "project/ProjectHtmlPages.h"
#include "project/ProjectSideText.h"
#include "project/ProjectXmlValues.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"

using namespace vellamora::project_xml;
using vellamora::IsPlainFileName;

namespace {

std::filesystem::path OsPath(const std::wstring& path) { return vellamora::OsPathFromWide(path.c_str()); }

// WorkFolderText stays null until CreateWorkFolder has run, and a std::wstring built from a null
// pointer is undefined behaviour, so null becomes an empty string here.
std::wstring WorkFolderOf(const CProject& project) {
  return project.WorkFolderText ? std::wstring(project.WorkFolderText.get()) : std::wstring();
}

// The file's bytes as the given reading takes them; nothing, after the file
// layer's box, when it is missing or cannot be read.
template <typename Read>
auto ReadFileShowingErrors(const std::filesystem::path& path, Read read)
    -> std::optional<decltype(read(std::string_view()))> {
  std::uint32_t size = 0;
  std::unique_ptr<char[]> bytes(ReadWholeFileW(vellamora::Utf8ToWide(path.string()).c_str(), &size));
  if (!bytes) return std::nullopt;
  // The view is cut by the size the file layer reported, not at a terminator, so a zero byte
  // inside the file does not shorten it. It points into a buffer that is freed on return, so the
  // reading passed in must give back something that owns its characters.
  return read(std::string_view(bytes.get(), size));
}

// The file's bytes as the given reading takes them; nothing when it is
// missing (silently) or cannot be read (after the file layer's box).
template <typename Read>
auto ReadFileIfThere(const std::filesystem::path& path, Read read)
    -> std::optional<decltype(read(std::string_view()))> {
  std::error_code error;
  // With the error code this test throws nothing and is false for a folder as well as for a
  // missing file, so a name that leads to a folder is passed over silently too.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return ReadFileShowingErrors(path, read);
}

// Copies the bytes on purpose: handing the view itself back from ReadFileShowingErrors would leave
// it pointing at a freed buffer.
std::string Bytes(std::string_view bytes) { return std::string(bytes); }

// The inverse of EscapeText: "\t", "\n" and "\r" become TAB, LF and CR; every other character stays.
std::wstring UnescapeTemplate(std::wstring_view text) {
  std::wstring result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has no letter after it and is copied like any other
    // character; without the length test the next index would lie past the view.
    if (text[i] == L'\\' && i + 1 < text.size()) {
      const wchar_t next = text[i + 1];
      if (next == L't' || next == L'n' || next == L'r') {
        result += next == L't' ? L'\t' : next == L'n' ? L'\n' : L'\r';
        // Steps over the letter as well as the backslash: the four characters a, backslash, t, b
        // become the three a, TAB, b.
        ++i;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

// Gives the new element back so that the caller can put the value in the attributes the reader
// expects for that id: "text", "intvalue", or a second one such as "port".
pugi::xml_node AddOption(pugi::xml_node parent, const wchar_t* id) {
  pugi::xml_node option = AddElement(parent, "option");
  AddText(option, "id", id);
  return option;
}

void AddTextOption(pugi::xml_node parent, const wchar_t* id, std::wstring_view text) {
  AddText(AddOption(parent, id), "text", text);
}

// The value goes into "intvalue", not "text". ReadDocumentXml looks in just one of the two for a
// given id, so moving an option from AddIntOption to AddTextOption needs the same move in the
// reader.
void AddIntOption(pugi::xml_node parent, const wchar_t* id, std::int32_t value) {
  AddNumber(AddOption(parent, id), "intvalue", value);
}

// An absent cell and a cell without text both give an empty string, so a half-filled row can still
// be written.
std::wstring CellText(const CTable& table, int row, int column) {
  const CTableCell* cell = table.GetCell(row, column);
  return cell && cell->text ? std::wstring(cell->text) : std::wstring();
}

wchar_t* NewText(const std::wstring& text) {
  // The parentheses zero the whole buffer, so the two extra characters end the text without being
  // set: "ab" gives four elements, a, b, 0, 0. The pointer is raw and nothing here frees it;
  // ReadDocumentXml hands it to CTable::SetCellText.
  auto* buffer = new wchar_t[text.size() + 2]();
  std::copy(text.begin(), text.end(), buffer);
  return buffer;
}

}  // namespace

// Builds the whole tree in memory from the settings and the project's own fields, then writes the
// script's side file and, last of all, document.xml. The work folder and its docs folder must
// exist by then. What is written here has its counterpart in ReadDocumentXml, matched by element
// name and option id, so a change to one side needs the same change to the other.
int CProject::WriteDocumentXml() {
  CProjectSettings& s = *SettingsRecord;
  if (XmlDocument.CreateInstance() != kXmlOk) {
    ErrorText = L"Not enough memory for the project document.";
    return 0;
  }
  pugi::xml_document& document = *XmlDocument;
  AddDeclaration(document);
  pugi::xml_node root = AddElement(document, "document");
  AddText(root, "version", L"1.0");
  AddText(root, "app", L"Vellamora");

  pugi::xml_node send = AddElement(root, "send");
  pugi::xml_node table = AddElement(send, "table");
  // The document gives the table and the message fixed names, whatever names were read into
  // TableSourcePath and MessageFile. This method writes neither file, so the code that does must
  // use the same names in the docs folder.
  AddText(table, "file", L"table.lst");
  // The attribute name has a double p in the reader too. Spelled otherwise, it would not be found
  // in existing projects, and the separator would fall back to ";".
  AddText(table, "sepparator", s.Separator);
  AddText(AddElement(send, "subject"), "text", Subject);
  pugi::xml_node message = AddElement(send, "message");
  // Type 1 is the HTML message and gets the name message.htm; any other type is named message.txt.
  // The type is stored beside the name because the reader chooses its way of loading by the type,
  // not by the extension.
  AddText(message, "file", s.MessageType == 1 ? L"message.htm" : L"message.txt");
  AddNumber(message, "type", s.MessageType);
  pugi::xml_node fileList = AddElement(send, "filelist");
  for (const std::wstring& file : Files) AddText(AddElement(fileList, "file"), "path", file);

  pugi::xml_node options = AddElement(send, "options");
  AddTextOption(options, L"Name", s.Name);
  pugi::xml_node smtp = AddOption(options, L"SMTP");
  AddText(smtp, "text", s.SmtpServer);
  AddUnsigned(smtp, "port", s.SmtpPort);
  AddTextOption(options, L"EMail", s.EMail);
  // The ids and members of the two code pages cross over; the reader undoes it.
  pugi::xml_node sendEncode = AddOption(options, L"SendEncode");
  AddNumber(sendEncode, "intvalue", s.CheckEncode);
  AddText(sendEncode, "text", s.CheckEncodeName);
  AddTextOption(options, L"Login", s.Login);
  AddTextOption(options, L"UseLogin", std::to_wstring(s.UseLogin));
  AddTextOption(options, L"SecurityType", std::to_wstring(s.SecurityType));
  AddIntOption(options, L"DeleteFilteredMail", s.DeleteFilteredMail);
  AddTextOption(options, L"POP3SecurityType", std::to_wstring(s.POP3SecurityType));
  AddTextOption(options, L"NameColumn", s.NameColumn);
  AddTextOption(options, L"EMailColumn", s.EMailColumn);
  AddTextOption(options, L"MyFirm", s.MyFirm);
  // Stores just the fact that there is a script; its text goes to script.sd further down. On "1"
  // the reader looks for docs/mainscript.txt, and when that is absent it refuses the project
  // unless a "script" element is present too. The flag and that element must therefore be written
  // under the same condition.
  AddTextOption(options, L"MainScript", s.MainScript.empty() ? L"0" : L"1");
  AddTextOption(options, L"CryptoBirge", std::to_wstring(s.CryptoBirge));
  AddTextOption(options, L"UsingBufferingReadDataCryptoBirge", std::to_wstring(s.UsingBufferingReadDataCryptoBirge));
  AddTextOption(options, L"CryptoTimeBuffering", FractionText(s.CryptoTimeBuffering));
  AddTextOption(options, L"CryptoTimeBufferingType", std::to_wstring(s.CryptoTimeBufferingType));
  // The element is written even when multiple sending is off, but then it stays empty. The reader
  // takes a child element inside it as the sign that MultiSend is on, so nothing may be added here
  // outside the condition.
  pugi::xml_node multiSend = AddElement(options, "multisend");
  if (s.MultiSend != 0) {
    AddIntOption(multiSend, L"TypeTime", s.TypeTime);
    AddIntOption(multiSend, L"Count", s.Count);
    AddIntOption(multiSend, L"Time", s.Time);
    AddIntOption(multiSend, L"FullSend", s.FullSend);
  }

  pugi::xml_node receive = AddElement(root, "receive");
  AddTextOption(receive, L"Login", s.Pop3Login);
  pugi::xml_node server = AddOption(receive, L"Server");
  AddText(server, "text", s.Pop3Server);
  AddUnsigned(server, "port", s.Pop3Port);
  AddIntOption(receive, L"DelMail", s.DelMail);
  pugi::xml_node checkEncode = AddOption(receive, L"CheckEncode");
  // The other half of the exchange: "CheckEncode" under "receive" carries SendEncode, as
  // "SendEncode" under "send" carries CheckEncode. Straightening out one place alone would swap
  // the two code pages each time a project is saved and opened.
  AddNumber(checkEncode, "intvalue", s.SendEncode);
  AddText(checkEncode, "text", s.SendEncodeName);
  AddTextOption(receive, L"ReceiveMailFolder", s.ReceiveMailFolder);
  AddTextOption(receive, L"FilteredMailFolder", s.FilteredMailFolder);
  // For this block, "createtable" and "dbcreate" the element itself is the flag: the reader sets
  // the setting to 1 on meeting it, even when it is empty. Each must be left out altogether while
  // its setting is 0.
  if (s.CreateFiles != 0) {
    pugi::xml_node createFiles = AddElement(receive, "createfiles");
    pugi::xml_node pattern = AddElement(createFiles, "pattern");
    AddText(pattern, "file", s.CreateFilesRules->outputPathPattern);
    // TAB, LF and CR are written as backslash sequences because an XML parser turns CR LF in
    // element text into a single LF, which would change the template's line ends. UnescapeTemplate
    // restores them on reading.
    pattern.text().set(vellamora::WideToUtf8(EscapeText(s.CreateFilesRules->templateText.c_str())).c_str());
    WriteRulesXml(createFiles, *s.CreateFilesRules);
    AddTextOption(createFiles, L"PatternDataFile", L"pattern_data.txt");
    AddIntOption(createFiles, L"DelFiles", s.CreateFilesRules->deleteOldFiles);
  }
  if (s.BuildTable != 0) {
    pugi::xml_node createTable = AddElement(receive, "createtable");
    AddIntOption(createTable, L"IsTitleSort", s.TableBuild->IsTitleSort);
    AddTextOption(createTable, L"Title", s.TableBuild->Title);
    AddTextOption(createTable, L"SaveToTableName", s.TableBuild->SaveToTableName);
    pugi::xml_node columns = AddElement(createTable, "columns");
    // Column 0 of the settings table is the column's text and column 1 its template. Rows are
    // written in table order, and the reader appends them in document order, so the order survives
    // a save.
    for (int row = 0; row < s.BuildTableColumns->GetRowCount(); ++row) {
      pugi::xml_node column = AddElement(columns, "column");
      AddText(column, "text", CellText(*s.BuildTableColumns, row, 0));
      AddText(column, "template", CellText(*s.BuildTableColumns, row, 1));
    }
    WriteRulesXml(createTable, *s.BuildTableRules);
  }
  // Just the rules are stored here; the data source they work on goes to db.xml through
  // WriteDbXml.
  if (s.DbCreate != 0) WriteRulesXml(AddElement(receive, "dbcreate"), *s.DatabaseRules);

  // The user variables: older readers pass over this element, and without it
  // every save would lose them.
  if (!s.VariableNames.empty()) {
    pugi::xml_node variables = AddElement(root, "variables");
    for (std::size_t i = 0; i < s.VariableNames.size(); ++i) {
      pugi::xml_node variable = AddElement(variables, "variable");
      AddText(variable, "name", s.VariableNames[i]);
      // Names and values are two lists matched by index. When the values run short the rest are
      // written as empty: with three names and two values, the third variable is saved with the
      // value "".
      AddText(variable, "value", i < s.VariableValues.size() ? s.VariableValues[i] : std::wstring());
    }
  }

  const std::filesystem::path docs = OsPath(DocsFolder);
  if (!s.MainScript.empty()) {
    AddText(AddElement(root, "script"), "file", L"script.sd");
    // Written before document.xml, so a script that cannot be written ends the save while the work
    // folder's earlier document.xml is still untouched.
    if (!vellamora::WritePrivateFile(docs / "script.sd", vellamora::SideTextBytes(s.MainScript))) {
      ErrorText = L"Cannot write the main script into " + DocsFolder;
      return 0;
    }
  } else {
    std::error_code error;
    std::filesystem::remove(docs / "script.sd", error);  // an emptied script must not come back
  }
  // The section is needed as soon as buffering is on or there is a key. With neither it is left
  // out and nothing is lost, since the flag and the timing values are also among the "send"
  // options above.
  if (s.UsingBufferingReadDataCryptoBirge != 0 || !s.CryptoAPIKey.empty()) {
    pugi::xml_node data = AddElement(root, "data");
    // The key is written in this one place and in encrypted form; the reader passes it through
    // DecryptApiKey. The ids in this section, "criptobirge" and "bufcrdata" among them, are
    // spelled differently from those under "send" and must match the reader letter for letter.
    AddTextOption(data, L"spkey", vellamora::EncryptApiKey(s.CryptoAPIKey));
    AddTextOption(data, L"criptobirge", std::to_wstring(s.CryptoBirge));
    AddTextOption(data, L"bufcrdata", std::to_wstring(s.UsingBufferingReadDataCryptoBirge));
    if (s.UsingBufferingReadDataCryptoBirge != 0) {
      AddTextOption(data, L"buftimetype", std::to_wstring(s.CryptoTimeBufferingType));
      AddTextOption(data, L"buftime", FractionText(s.CryptoTimeBuffering));
    }
  }

  const std::filesystem::path path = OsPath(WorkFolderOf(*this)) / "document.xml";
  if (!vellamora::WritePrivateFile(path, SaveToText(document))) {
    ErrorText = L"Cannot write " + vellamora::Utf8ToWide(path.string());
    return 0;
  }
  return 1;
}

namespace {

// The options of "send" that hold a text as it stands.
struct TextOption {
  const wchar_t* id;
  // A pointer to a member names the field without an object, so one loop can fill any listed field
  // of the settings at hand. A new plain option needs a row in the right table here and an Add
  // call in WriteDocumentXml.
  std::wstring CProjectSettings::*member;
};
// CryptoAPIKey is accepted here as plain text, although WriteDocumentXml stores the key just as
// "spkey" in the "data" section. A project that holds it in this form gets the other one at its
// next save.
const TextOption kSendTextOptions[] = {
    // clang-format off
    {L"Name", &CProjectSettings::Name},           {L"EMail", &CProjectSettings::EMail},
    {L"Login", &CProjectSettings::Login},         {L"NameColumn", &CProjectSettings::NameColumn},
    {L"EMailColumn", &CProjectSettings::EMailColumn}, {L"MyFirm", &CProjectSettings::MyFirm},
    {L"CryptoAPIKey", &CProjectSettings::CryptoAPIKey},
    // clang-format on
};
// Kept apart from the "send" table because ids repeat between the sections: "Login" means
// Pop3Login here and Login there. One shared table would put both values into the same field.
const TextOption kReceiveTextOptions[] = {
    {L"Login", &CProjectSettings::Pop3Login},
    {L"ReceiveMailFolder", &CProjectSettings::ReceiveMailFolder},
    {L"FilteredMailFolder", &CProjectSettings::FilteredMailFolder},
};
// Options whose "text" holds a number.
struct NumberOption {
  const wchar_t* id;
  std::int32_t CProjectSettings::*member;
};
// UsingBufferingReadDataCryptoBirge is not listed although its text is a number too: it has to go
// through ReadBufferingFlag, which brings it down to 0 or 1.
const NumberOption kSendNumberTextOptions[] = {
    {L"UseLogin", &CProjectSettings::UseLogin},
    {L"SecurityType", &CProjectSettings::SecurityType},
    {L"POP3SecurityType", &CProjectSettings::POP3SecurityType},
    {L"CryptoBirge", &CProjectSettings::CryptoBirge},
    {L"CryptoTimeBufferingType", &CProjectSettings::CryptoTimeBufferingType},
};
// Same row type as the table above, but these values stand in "intvalue", so the caller reads them
// with Number on the element and not with ParseNumber on its text.
const NumberOption kMultiSendOptions[] = {
    {L"TypeTime", &CProjectSettings::TypeTime},
    {L"Count", &CProjectSettings::Count},
    {L"Time", &CProjectSettings::Time},
    {L"FullSend", &CProjectSettings::FullSend},
};

template <typename Option, std::size_t N>
const Option* FindOption(const Option (&options)[N], const std::wstring& id) {
  // Compares characters, not pointers, since the left side is a std::wstring; case counts. A null
  // result means the id is not in this table, and callers then try the next possibility or pass
  // the option over.
  for (const Option& option : options)
    if (id == option.id) return &option;
  return nullptr;
}

bool IsElement(pugi::xml_node node, std::string_view name) {
  // The type is tested as well as the name, so that comments and text between the elements are
  // passed over.
  return node.type() == pugi::node_element && BaseName(node) == name;
}

void ReadCodePageOption(pugi::xml_node option, std::int32_t& index, std::wstring& name) {
  index = Number(option, L"intvalue");
  // The name changes only when the attribute is there, while the index is taken either way. An
  // option without "text" thus keeps the name the settings already had.
  if (std::optional<std::wstring> text = GetAttributeTextByName(option, L"text")) name = *text;
}

void ReadBufferingFlag(CProjectSettings& s, std::wstring_view text) {
  // Any number other than zero counts as on, so "5" is stored as 1. Both places that carry the
  // flag, the "send" options and "bufcrdata", come through here.
  s.UsingBufferingReadDataCryptoBirge = ParseNumber(text) != 0 ? 1 : 0;
}

// The checks made before anything of a document is applied: it is well-formed,
// has a root, is not of another program, and names its side files by plain
// file names. The version is set as soon as it is read; every version is read,
// as a decimal fraction cut to its whole part ("2.9" is version 2).
bool CheckLoadedDocument(const pugi::xml_parse_result& parsed, const pugi::xml_document& document,
                         std::int32_t& version, std::wstring& error, vellamora::ProjectOpenFailure* failure = nullptr) {
  if (!parsed) {
    error = L"The project document is damaged (" + vellamora::Utf8ToWide(parsed.description()) + L" at byte " +
            std::to_wstring(parsed.offset) + L").";
    return false;
  }
  pugi::xml_node root = document.document_element();
  if (!root) {
    error = L"The project document holds no document element.";
    return false;
  }
  for (pugi::xml_attribute attribute : root.attributes()) {
    std::string_view name = attribute.name();
    // Drops a namespace prefix, so "x:version" is treated as "version".
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    const std::wstring value = vellamora::Utf8ToWide(attribute.value());
    if (name == "version") {
      // Clamped before it becomes a whole number: a value beyond every int
      // ("1e10", "inf") is the largest one, not whatever an unchecked conversion makes of it.
      constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
      // A double holds both limits of a 32-bit integer exactly, so a clamped value always fits the
      // conversion below.
      constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
      const double number = ParseFraction(value);
      // NaN is caught first because std::clamp would hand it back unchanged, and converting it to
      // an integer is undefined.
      version = std::isnan(number) ? 0 : static_cast<std::int32_t>(std::clamp(number, kLowest, kHighest));
    } else if (name == "app" && value != L"Vellamora" && value != L"Corvant") {
      // Reached only when an "app" attribute is there with some other name; a document without the
      // attribute passes.
      error = L"The project document was made by another program (\"" + value + L"\").";
      // The kind of failure is reported just to a caller that passes a pointer for it, as
      // CheckProjectDocument does. ReadDocumentXml passes none and gets the message alone.
      if (failure) *failure = vellamora::ProjectOpenFailure::kNotAProject;
      return false;
    }
  }
  // Side files are read from the docs folder by their plain names, never by a path that leads out of it.
  std::vector<pugi::xml_node> named;
  for (pugi::xml_node section : root.children()) {
    if (IsElement(section, "script")) named.push_back(section);
    // Scripts are collected straight from the root, while tables and messages count only as direct
    // children of "send", which is where ReadDocumentXml looks for them. A new element that names
    // a side file must be added to this walk as well.
    if (!IsElement(section, "send")) continue;
    for (pugi::xml_node child : section.children())
      if (IsElement(child, "table") || IsElement(child, "message")) named.push_back(child);
  }
  for (pugi::xml_node element : named) {
    const std::wstring name = Text(element, L"file");
    if (!IsPlainFileName(name)) {
      error = L"The project document names a side file outside the project: \"" + name + L"\".";
      return false;
    }
  }
  return true;
}

}  // namespace

namespace vellamora::project_xml {

// Runs the same checks as an open, but on a document of its own, so no project is touched and the
// version found is dropped. An empty result means the document is accepted; otherwise the error
// holds the message and the kind.
std::optional<ProjectError> CheckProjectDocument(std::string_view xml) {
  pugi::xml_document document;
  std::int32_t version = 0;
  ProjectError failure;
  if (CheckLoadedDocument(document.load_buffer(xml.data(), xml.size()), document, version, failure.message,
                          &failure.kind))
    return std::nullopt;
  return failure;
}

}  // namespace vellamora::project_xml

int CProject::RefuseMissingPart(const std::wstring& part) {
  // Set before returning, because OpenProject turns a failure into kDamaged when no kind has been
  // given yet. The fixed 0 lets a reader return this call directly.
  OpenFailure = vellamora::ProjectOpenFailure::kPartMissing;
  MissingPart = part;
  ErrorText = L"The project file lacks " + part + L", which its document names.";
  return 0;
}

// Runs all checks first, then walks the root's children in document order and applies each as it
// is met; unknown elements and ids are passed over. Attached files, variables, rules and table
// columns are appended to what is there, so it expects an empty project: reading twice would
// double them. The refusal at the end comes after the settings have been applied, so a project
// that got 0 is not fit for further use.
int CProject::ReadDocumentXml(std::wstring& scriptPath) {
  // Emptied first because the last test takes an empty path to mean that the document has no
  // "script" element; a path left over from the caller would hide a missing main script.
  scriptPath.clear();
  const std::filesystem::path path = OsPath(WorkFolderOf(*this)) / "document.xml";
  if (XmlDocument.CreateInstance() != kXmlOk) {
    ErrorText = L"Not enough memory for the project document.";
    return 0;
  }
  // The parse fills the tree before the checks look at it. On a refusal no setting has been
  // changed, though Version may already hold the document's value.
  if (!CheckLoadedDocument(XmlDocument->load_file(path.c_str()), *XmlDocument, Version, ErrorText)) return 0;
  pugi::xml_node root = XmlDocument->document_element();

  CProjectSettings& s = *SettingsRecord;
  const std::filesystem::path docs = OsPath(DocsFolder);
  // The main script the document names, in a file the project lacks.
  bool mainScriptMissing = false;

  for (pugi::xml_node section : root.children()) {
    if (section.type() != pugi::node_element) continue;
    const std::string_view sectionName = BaseName(section);
    if (sectionName == "send") {
      for (pugi::xml_node child : section.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = BaseName(child);
        if (name == "table") {
          TableSourcePath = Text(child, L"file");
          s.Separator = Text(child, L"sepparator");
          // An absent or empty attribute becomes ";", so the settings are not left without a
          // separator.
          if (s.Separator.empty()) s.Separator = L";";
          // In the ANSI code page, or in UTF-8 after the byte-order mark when that page lacks a value.
          if (std::optional<std::string> bytes =
                  ReadFileIfThere(docs / vellamora::WideToUtf8(TableSourcePath), Bytes)) {
            // The text and the recipient rows are both made from the same bytes, so they agree
            // with each other. When the file is not there, neither is touched.
            TableText = vellamora::SideTextFromBytes(*bytes);
            Recipients.Clear();
            Recipients.ParseProjectTableText(*bytes);
          }
        } else if (name == "subject") {
          Subject = Text(child, L"text");
        } else if (name == "message") {
          MessageFile = Text(child, L"file");
          // Must come before the load below, which is chosen by this type.
          s.MessageType = Number(child, L"type");
          // An HTML message is read as a page is loaded (by the charset it names); its pictures
          // stay beside it in the docs folder.
          const std::filesystem::path file = docs / vellamora::WideToUtf8(MessageFile);
          // The page loader may be unset. In that case an HTML message is read as plain side text,
          // like any other type, and UnreadableMessagePlaces stays as it was. When the loader is
          // set its result stands, with no second try as plain text.
          const vellamora::ProjectHtmlPages& pages = vellamora::GetProjectHtmlPages();
          if (s.MessageType == 1 && pages.load) {
            vellamora::LoadedHtmlPage page = pages.load(vellamora::Utf8ToWide(file.string()));
            MessageText = std::move(page.text);
            UnreadableMessagePlaces = std::move(page.unreadablePlaces);
          } else if (std::optional<std::wstring> text = ReadFileIfThere(file, vellamora::SideTextFromBytes)) {
            MessageText = *text;
          }
        } else if (name == "filelist") {
          for (pugi::xml_node file : child.children())
            if (IsElement(file, "file")) Files.push_back(Text(file, L"path"));
        } else if (name == "options") {
          for (pugi::xml_node option : child.children()) {
            if (IsElement(option, "multisend")) {
              // Only a child element switches it on; white space or a comment inside does not,
              // which matches the empty element the writer leaves when the setting is off. Nothing
              // here sets it back to 0.
              if (option.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) s.MultiSend = 1;
              for (pugi::xml_node multi : option.children()) {
                if (!IsElement(multi, "option")) continue;
                if (const NumberOption* known = FindOption(kMultiSendOptions, Text(multi, L"id")))
                  s.*known->member = Number(multi, L"intvalue");
              }
              continue;
            }
            if (!IsElement(option, "option")) continue;
            const std::wstring id = Text(option, L"id");
            const std::wstring text = Text(option, L"text");
            if (const TextOption* known = FindOption(kSendTextOptions, id)) {
              // The arrow binds tighter than the member access, so this reads as the field of s
              // that the table row names.
              s.*known->member = text;
            } else if (const NumberOption* number = FindOption(kSendNumberTextOptions, id)) {
              s.*number->member = ParseNumber(text);
            } else if (id == L"SMTP") {
              s.SmtpServer = text;
              s.SmtpPort = Number(option, L"port");
            } else if (id == L"SendEncode") {
              ReadCodePageOption(option, s.CheckEncode, s.CheckEncodeName);
            } else if (id == L"DeleteFilteredMail") {
              s.DeleteFilteredMail = Number(option, L"intvalue");
            } else if (id == L"UsingBufferingReadDataCryptoBirge") {
              ReadBufferingFlag(s, text);
            } else if (id == L"CryptoTimeBuffering") {
              s.CryptoTimeBuffering = static_cast<float>(ParseFraction(text));
            } else if (id == L"MainScript") {
              // Blanks around the value are ignored, so " 1 " counts, but nothing other than "1"
              // does. TrimBlanksW may give null, hence the test before the view is made.
              std::unique_ptr<wchar_t[]> trimmed(TrimBlanksW(text.c_str()));
              if (trimmed && std::wstring_view(trimmed.get()) == L"1") {
                // An absent file is only noted here, because the "script" element that can stand
                // in for it comes later under the root. A file that is there but cannot be read
                // gives an empty script and no refusal.
                if (std::filesystem::exists(docs / "mainscript.txt"))
                  s.MainScript = ReadFileShowingErrors(docs / "mainscript.txt", vellamora::SideTextFromBytes)
                                     .value_or(std::wstring());
                else
                  mainScriptMissing = true;
              }
            }
          }
        }
      }
    } else if (sectionName == "receive") {
      for (pugi::xml_node child : section.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = BaseName(child);
        if (name == "option") {
          const std::wstring id = Text(child, L"id");
          if (const TextOption* known = FindOption(kReceiveTextOptions, id)) {
            s.*known->member = Text(child, L"text");
          } else if (id == L"Server") {
            s.Pop3Server = Text(child, L"text");
            s.Pop3Port = Number(child, L"port");
          } else if (id == L"DelMail") {
            s.DelMail = Number(child, L"intvalue");
          } else if (id == L"CheckEncode") {
            ReadCodePageOption(child, s.SendEncode, s.SendEncodeName);
          }
        } else if (name == "createfiles") {
          s.CreateFiles = 1;
          for (pugi::xml_node part : child.children()) {
            if (IsElement(part, "pattern")) {
              // For an element without text pugixml gives an empty string and not null, so an
              // empty pattern yields an empty template.
              s.CreateFilesRules->templateText = UnescapeTemplate(vellamora::Utf8ToWide(part.text().get()));
              s.CreateFilesRules->outputPathPattern = Text(part, L"file");
            } else if (IsElement(part, "option") && Text(part, L"id") == L"DelFiles") {
              s.CreateFilesRules->deleteOldFiles = Number(part, L"intvalue");
            } else if (IsElement(part, "rules")) {
              ReadRulesXml(part, *s.CreateFilesRules);
            }
          }
        } else if (name == "createtable") {
          s.BuildTable = 1;
          for (pugi::xml_node part : child.children()) {
            if (IsElement(part, "option")) {
              const std::wstring id = Text(part, L"id");
              if (id == L"IsTitleSort") s.TableBuild->IsTitleSort = Number(part, L"intvalue");
              if (id == L"Title") s.TableBuild->Title = Text(part, L"text");
              if (id == L"SaveToTableName") s.TableBuild->SaveToTableName = Text(part, L"text");
            } else if (IsElement(part, "columns")) {
              CTable& columns = *s.BuildTableColumns;
              // Both columns have to exist before the rows below can fill cells 0 and 1.
              columns.AddColumn(L"Колонка");
              columns.AddColumn(L"Шаблон вставляемого правила");
              for (pugi::xml_node column : part.children()) {
                if (!IsElement(column, "column")) continue;
                columns.AddRow(-1);
                // The row just added is taken to be the last: after the first one the count is 1
                // and the index 0.
                const int row = columns.GetRowCount() - 1;
                columns.SetCellText(row, 0, NewText(Text(column, L"text")));
                columns.SetCellText(row, 1, NewText(Text(column, L"template")));
              }
            } else if (IsElement(part, "rules")) {
              ReadRulesXml(part, *s.BuildTableRules);
            }
          }
        } else if (name == "dbcreate") {
          s.DbCreate = 1;
          for (pugi::xml_node part : child.children())
            if (IsElement(part, "rules")) ReadRulesXml(part, *s.DatabaseRules);
        }
      }
    } else if (sectionName == "variables") {
      for (pugi::xml_node variable : section.children()) {
        if (!IsElement(variable, "variable")) continue;
        // Name and value are pushed together, even when either is empty, so the two lists stay
        // equally long and can be matched by index.
        s.VariableNames.push_back(Text(variable, L"name"));
        s.VariableValues.push_back(Text(variable, L"value"));
      }
    } else if (sectionName == "script") {
      // Only the path is made here; reading the file is left to the caller. With several such
      // elements the last one wins.
      scriptPath = DocsFolder + L"/" + Text(section, L"file");
    } else if (sectionName == "data") {
      // These values are applied as they are met, so where the section follows "send", as the
      // writer places it, they replace the flag and timing values read from the options there.
      for (pugi::xml_node option : section.children()) {
        if (!IsElement(option, "option")) continue;
        const std::wstring id = Text(option, L"id");
        const std::wstring text = Text(option, L"text");
        if (id == L"spkey")
          s.CryptoAPIKey = vellamora::DecryptApiKey(text);
        else if (id == L"criptobirge")
          s.CryptoBirge = ParseNumber(text);
        else if (id == L"bufcrdata")
          ReadBufferingFlag(s, text);
        else if (id == L"buftimetype")
          s.CryptoTimeBufferingType = ParseNumber(text);
        else if (id == L"buftime")
          s.CryptoTimeBuffering = static_cast<float>(ParseFraction(text));
      }
    }
  }
  // Its other copy, script.sd, is looked for as the project is opened.
  if (mainScriptMissing && scriptPath.empty()) return RefuseMissingPart(L"docs/mainscript.txt");
  return 1;
}

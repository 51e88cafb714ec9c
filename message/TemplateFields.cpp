/*
 * Replaces the fields of a template text with values for one recipient row. ExpandTemplateFields
 * builds a short-lived FieldExpansion, whose Expand walks the text once and hands the inside of a
 * field to ValueOf, which chooses by the first character between recipient cell, character code,
 * built-in value and formula. The pieces go through Append, which enforces the length bound by
 * throwing. The object keeps the filled subject and the download session for one call, and
 * SubjectText calls Expand again on the same object. An unknown column, variable or built-in name
 * yields empty text.
 */
#include "message/TemplateFields.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "formula/CCurrencyRates.h"
#include "formula/EquationItem.h"
#include "foundation/CWebGrab.h"
#include "foundation/DateTimeText.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "foundation/AnsiText.h"

namespace {

using vellamora::AnsiToWideText;
using vellamora::WideToAnsiText;

constexpr std::wstring_view kFieldOpen = L"{%";
constexpr std::wstring_view kFieldClose = L"%}";

// Cuts the text ahead of the given occurrence of the mark: "14:05:09" with ':' and 2 finds places
// 2 and 5 and gives "14:05". With too few marks the whole text comes back.
std::wstring Before(const std::wstring& text, wchar_t mark, int occurrence) {
  std::size_t at = std::wstring::npos;
  for (int i = 0; i < occurrence; ++i) {
    at = text.find(mark, at == std::wstring::npos ? 0 : at + 1);
    if (at == std::wstring::npos) return text;
  }
  return text.substr(0, at);
}

// Unlike Before, a text without the mark gives nothing: "05.03.2024" with '.' gives "03.2024",
// "2024" gives "".
std::wstring After(const std::wstring& text, wchar_t mark) {
  const std::size_t at = text.find(mark);
  return at == std::wstring::npos ? std::wstring() : text.substr(at + 1);
}

std::wstring DayOfYearText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(vellamora::GetClock().Now());
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  // tm_yday counts from 0, so 1 January gives "1".
  return std::to_wstring(local.tm_yday + 1);
}

// "#" + anything + "(" + decimal number + ")": the character with that code.
// Codes that name no character (0, surrogates, past U+10FFFF) give nothing.
std::wstring CharacterByCode(const std::wstring& field) {
  const std::size_t open = field.find(L'(');
  if (open == std::wstring::npos) return {};
  const std::size_t close = field.find(L')', open);
  if (close == std::wstring::npos) return {};
  const std::wstring number = field.substr(open + 1, close - open - 1);
  // wcstoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good code.
  errno = 0;
  const long long code = std::wcstoll(number.c_str(), nullptr, 10);
  if (errno == ERANGE || code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return std::wstring(1, static_cast<wchar_t>(code));
}

std::wstring BytesAsAnsiText(const char* bytes, std::uint32_t size) {
  return bytes ? AnsiToWideText(std::string_view(bytes, size)) : std::wstring();
}

// The content of an existing file, read as a text file the user brings (UTF-8
// or ANSI); a missing file gives nothing without a word, an unreadable one the
// file layer's message box.
std::wstring FileText(const std::wstring& path) {
  if (path.empty() || !FileExistsW(path.c_str())) return {};
  return vellamora::ReadUserTextFile(path).value_or(std::wstring());
}

// A file named by recipient data: only a file inside the docs folder, once
// every "..", absolute path and link is resolved, is read.
std::wstring DocsFileText(const std::wstring& docsFolder, std::wstring name) {
  namespace fs = std::filesystem;
  if (docsFolder.empty() || name.empty()) return {};
  // Must come before the paths are resolved: with '/' as the separator, a backslash is an ordinary
  // character, and "..\" would not count as a step up.
  std::replace(name.begin(), name.end(), L'\\', L'/');
  std::error_code error;
  const fs::path docs = fs::canonical(vellamora::OsPathFromWide(docsFolder.c_str()), error);
  if (error) return {};
  // An absolute name replaces docs in this join, so the result may lie anywhere until the check
  // below. canonical also fails for a file that does not exist.
  const fs::path file = fs::canonical(docs / vellamora::OsPathFromWide(name.c_str()), error);
  if (error || !fs::is_regular_file(file, error)) return {};
  // Both paths are canonical, so comparing them by element is enough. With docs "/p/docs",
  // "/p/docs/sub/a.txt" gives "sub/a.txt" and is read, while "/p/docs2/a.txt" gives
  // "../docs2/a.txt" and is refused.
  const fs::path inside = file.lexically_relative(docs);
  if (inside.empty() || *inside.begin() == "..") return {};
  return FileText(vellamora::Utf8ToWide(file.native()));
}

class FieldExpansion {
 public:
  FieldExpansion(const vellamora::TemplateFieldSource& job, int row,
                 std::optional<std::wstring> filledSubject = std::nullopt)
      : job_(job), row_(row), subject_(std::move(filledSubject)) {}

  // In "Hi {%!Name%}!" the field opens at 3, its inside runs from 5 to 10, and the search goes on
  // at 12. Values go into result while the search stays in text, which is why they are not scanned
  // again. All working state is local, so the nested call from SubjectText does not disturb the
  // outer one.
  std::wstring Expand(const std::wstring& text) {
    std::wstring result;
    std::size_t position = 0;
    for (;;) {
      const std::size_t start = text.find(kFieldOpen, position);
      if (start == std::wstring::npos) break;
      const std::size_t fieldStart = start + kFieldOpen.size();
      const std::size_t end = text.find(kFieldClose, fieldStart);
      if (end == std::wstring::npos) break;
      Append(result, std::wstring_view(text).substr(position, start - position));
      Append(result, ValueOf(text.substr(fieldStart, end - fieldStart)));
      position = end + kFieldClose.size();
    }
    Append(result, std::wstring_view(text).substr(position));
    return result;
  }

 private:
  // Every piece is counted before it is added: a row whose fields name large
  // values many times fails once it passes the bound, before it fills memory.
  static void Append(std::wstring& result, std::wstring_view piece) {
    // Because each addition passes this test, result never exceeds the bound and the unsigned
    // subtraction cannot wrap.
    if (piece.size() > vellamora::kMaxFilledTextCharacters - result.size()) throw vellamora::FilledTextTooLong();
    result += piece;
  }

  const CProject* Project() const { return job_.project; }
  const CProjectSettings* Settings() const { return job_.project ? job_.project->SettingsRecord.get() : nullptr; }

  // An empty field, "{%%}", passes the three prefix tests and is evaluated as an empty formula.
  std::wstring ValueOf(const std::wstring& field) {
    if (!field.empty() && field[0] == L'!') return GetRecipientField(job_, field.substr(1), row_);
    if (!field.empty() && field[0] == L'#') return CharacterByCode(field);
    if (!field.empty() && field[0] == L'$') return BuiltInValue(field);
    return FormulaValueText(field);
  }

  std::wstring BuiltInValue(const std::wstring& field) {
    if (field == L"$Now") return CurrentDateTimeText(0);
    // "$Today" and "$DateShot" are offered beside "$Date" and mean the same.
    if (field == L"$Date" || field == L"$Today" || field == L"$DateShot") return CurrentDateTimeText(1);
    if (field == L"$DayOfWeek") return std::to_wstring(GetDayOfWeekNumber());
    if (field == L"$Subject") return SubjectText();
    const CProjectSettings* settings = Settings();
    if (field == L"$MyName") return settings ? settings->Name : std::wstring();
    if (field == L"$MyFirm") return settings ? settings->MyFirm : std::wstring();
    if (field == L"$MyEMail") return settings ? settings->EMail : std::wstring();
    if (field == L"$Index") return std::to_wstring(row_);

    // Splits at the first point only, so "$Var.a.b" asks for the variable "a.b"; without a point,
    // subName is empty.
    const std::size_t point = field.find(L'.');
    const std::wstring name = field.substr(0, point);
    const std::wstring subName = point == std::wstring::npos ? std::wstring() : field.substr(point + 1);
    if (name == L"$Time") return TimeValue(subName);
    if (name == L"$Year") return YearValue(subName);
    if (name == L"$Var") return VariableValue(subName);
    if (name == L"$Load") return LoadedValue(subName);
    return {};
  }

  // Filled once for the whole text, not once per field.
  std::wstring SubjectText() {
    if (subject_) return *subject_;
    // While the subject is being filled, subject_ is still unset, so a "$Subject" inside it
    // reaches this test and ends the recursion. If Expand throws, the flag stays set, but the
    // exception also ends the life of this object.
    if (!Project() || insideSubject_) return {};
    insideSubject_ = true;
    subject_ = Expand(Project()->Subject);
    insideSubject_ = false;
    return *subject_;
  }

  static std::wstring TimeValue(const std::wstring& subName) {
    const std::wstring time = CurrentDateTimeText(2);
    if (subName.empty()) return time;
    if (subName == L"Min") return Before(time, L':', 2);
    if (subName == L"Hour") return Before(time, L':', 1);
    return {};
  }

  static std::wstring YearValue(const std::wstring& subName) {
    const std::wstring date = CurrentDateTimeText(1);
    if (subName.empty() || subName == L"Day") return date;
    if (subName == L"Month") return After(date, L'.');
    if (subName == L"FullDay") return DayOfYearText();
    return {};
  }

  // Names and values are paired by position, and the first of equal names wins. A value list
  // shorter than the name list gives empty text instead of a read past its end.
  std::wstring VariableValue(const std::wstring& variable) const {
    const CProjectSettings* settings = Settings();
    if (!settings) return {};
    const auto& names = settings->VariableNames;
    const auto found = std::find(names.begin(), names.end(), variable);
    const std::size_t index = static_cast<std::size_t>(found - names.begin());
    return index < settings->VariableValues.size() ? settings->VariableValues[index] : std::wstring();
  }

  // "File", "Web" or "Data", then the argument in double quotes; the kind
  // ends at a ".", a blank or the quote, so "$Load.File."a.txt"" and
  // "$Load.File "a.txt"" both name a.txt.
  std::wstring LoadedValue(const std::wstring& subName) {
    const std::wstring kind = subName.substr(0, subName.find_first_of(L". \""));
    const std::size_t open = subName.find(L'"');
    if (open == std::wstring::npos) return {};
    const std::size_t close = subName.find(L'"', open + 1);
    if (close == std::wstring::npos) return {};
    const std::wstring argument = subName.substr(open + 1, close - open - 1);
    if (kind == L"File") return FileText(argument);
    if (kind == L"Web") return WebText(argument);
    // Here the argument is a column caption, and the row's cell supplies the file name, hence the
    // limit to the docs folder; "File" takes its path straight from the template.
    if (kind == L"Data" && Project())
      return DocsFileText(Project()->DocsFolder, GetRecipientField(job_, argument, row_));
    return {};
  }

  std::wstring WebText(const std::wstring& address) {
    if (address.empty()) return {};
    if (!grab_) grab_ = std::make_unique<CWebGrab>();
    char* body = nullptr;
    if (!grab_->DownloadToBuffer(address.c_str(), body)) return {};
    // Takes over the downloaded array so that it is released with delete[] even if the conversion
    // throws.
    std::unique_ptr<char[]> owned(body);
    return BytesAsAnsiText(owned.get(), grab_->GetBytesRead());
  }

  std::wstring FormulaValueText(const std::wstring& formula) const {
    // Declared first so that it is destroyed last: the project's rates stay in place through
    // compiling, evaluating and ToText.
    CCurrencyRates::FormulaScope ratesScope(ProjectFormulaRates(Project()));
    EquationItem equation;
    // A formula that does not compile is still evaluated: the evaluator says
    // what a failed formula gives.
    CompileFormula(equation, WideToAnsiText(formula).c_str());
    const FormulaValuePtr value = EvaluateFormula(equation);
    return value ? value->ToText() : std::wstring();
  }

  // Held by reference, so the job must outlive this object.
  const vellamora::TemplateFieldSource& job_;
  const int row_;
  bool insideSubject_ = false;
  // Unset means not filled yet, which differs from a subject that came out empty and is not filled
  // again.
  std::optional<std::wstring> subject_;
  // One download session serves every web field of the text.
  std::unique_ptr<CWebGrab> grab_;
};

}  // namespace

// Writes the crypto settings into the record's Rates even though the project is const. The pointer
// leads into that record and must not be kept beyond its life.
CCurrencyRates* ProjectFormulaRates(const CProject* project) {
  if (!project || !project->SettingsRecord) return nullptr;
  CProjectSettings& settings = *project->SettingsRecord;
  settings.Rates.SetCryptoSettings(settings.CryptoAPIKey, settings.CryptoBirge, settings.CryptoTimeBuffering,
                                   settings.CryptoTimeBufferingType);
  return &settings.Rates;
}

std::wstring ExpandTemplateFields(const vellamora::TemplateFieldSource& job, const std::wstring& text, int row) {
  return FieldExpansion(job, row).Expand(text);
}

// Fill the subject with the other overload first, then pass it here for the message, so web or
// file fields in the subject are not loaded again. An empty filledSubject still counts as filled.
std::wstring ExpandTemplateFields(const vellamora::TemplateFieldSource& job, const std::wstring& text, int row,
                                  const std::wstring& filledSubject) {
  return FieldExpansion(job, row, filledSubject).Expand(text);
}

// The caption's position serves as the table column, so columnNames must keep the table's column
// order: with "EMail", "Name", asking for "Name" reads column 1.
std::wstring GetRecipientField(const vellamora::TemplateFieldSource& job, const std::wstring& columnName, int row) {
  const auto& names = job.columnNames;
  const auto found = std::find(names.begin(), names.end(), columnName);
  if (found == names.end()) return {};
  return GetRecipientCell(job, row, static_cast<int>(found - names.begin()));
}

std::wstring GetRecipientCell(const vellamora::TemplateFieldSource& job, int row, int column) {
  if (!job.project) return {};
  const CTableCell* cell = job.project->Recipients.GetCell(row, column);
  return cell && cell->text ? std::wstring(cell->text) : std::wstring();
}

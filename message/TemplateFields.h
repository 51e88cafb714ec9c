#pragma once
// The fields of a subject or message, written between "{%" and "%}", filled
// for one recipient row of a mail job. The first character of a field says
// what it is: "!" a cell of the row by column caption, "#" a character by its
// code ("#(1040)"), "$" a built-in value (dates and times, sender data, the row
// number, "$Var.name", "$Load.File", "$Load.Web", "$Load.Data"), anything
// else a formula of the formula language.
//
// What a field gives is inserted as it stands and never searched for fields
// again: recipient cells, variables, files and web pages come from outside,
// and a cell holding a field must not make the program read a file or fetch
// an address and mail what it got. Only "$Subject" is filled in turn, since
// the subject is the project's own template (a "$Subject" inside it gives
// nothing, so nothing repeats without end).
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

class CCurrencyRates;
class CProject;

namespace vellamora {

// What the fields of a row are filled from: the project (its recipient table,
// settings, subject and variables) and the captions of the recipient list in
// column order. The mail job record is one.
class TemplateFieldSource {
 public:
  CProject* project = nullptr;
  std::vector<std::wstring> columnNames;
};

}  // namespace vellamora

namespace vellamora {

// The most characters the filled text of one row may hold: far more than any
// mail server takes in one message, and still a bounded amount of memory
// (64 MB of wide text) however many fields name however large a value.
inline constexpr std::size_t kMaxFilledTextCharacters = std::size_t{16} << 20;

// Raised by ExpandTemplateFields when the filled text would grow past
// kMaxFilledTextCharacters; nothing of the row can be sent.
class FilledTextTooLong : public std::length_error {
 public:
  FilledTextTooLong() : std::length_error("the filled text of the row is too long") {}
};

}  // namespace vellamora

// The text with every field replaced by its value for the row (counted from
// 0). A "{%" without a "%}" after it, and the rest of the text from there,
// stay as they are. Raises vellamora::FilledTextTooLong when the text would
// grow past vellamora::kMaxFilledTextCharacters.
std::wstring ExpandTemplateFields(const vellamora::TemplateFieldSource& job, const std::wstring& text, int row);
// The same, with every "$Subject" field giving the row's subject as already
// filled by the caller: a row's subject is filled once, however many
// "$Subject" fields its message holds.
std::wstring ExpandTemplateFields(const vellamora::TemplateFieldSource& job, const std::wstring& text, int row,
                                  const std::wstring& filledSubject);

// The row's cell in the first column whose caption equals the name exactly;
// empty when no caption does.
std::wstring GetRecipientField(const vellamora::TemplateFieldSource& job, const std::wstring& columnName, int row);

// The text of the recipient table's cell; empty for a place outside the
// table or an empty slot.
std::wstring GetRecipientCell(const vellamora::TemplateFieldSource& job, int row, int column);

// The rates getcurs works on while the project's formulas are evaluated: the
// project's own, given its crypto settings as they are now; none without a
// project.
CCurrencyRates* ProjectFormulaRates(const CProject* project);

#include "datasource/DbValue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "foundation/DateTimeText.h"
#include "foundation/TextBuffers.h"
#include "foundation/Tokens.h"

namespace {

std::mutex g_languageMutex;
std::wstring g_languageId;
std::wstring g_tableListErrorText;

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

DATE ToOleDate(const DbDateTime& value) {
  // OLE dates count from 30 December 1899, which is 25569 days before 1970.
  const double days = static_cast<double>(DaysFromCivil(value.year, value.month, value.day) + 25569);
  const double fraction = (value.hour * 3600 + value.minute * 60 + value.second) / 86400.0;
  return days + fraction;
}

// The program's number form (DoubleToTextW's): 40 significant digits, no
// trailing point; empty for infinity and NaN. Written here without the code
// page round trip, which costs a converter per cell.
std::wstring DoubleText(double value) {
  if (!std::isfinite(value)) return L"";
  char scratch[349] = {};
  std::snprintf(scratch, sizeof scratch, "%.40g", value);
  std::size_t length = std::strlen(scratch);
  if (length > 0 && scratch[length - 1] == '.') --length;
  return std::wstring(scratch, scratch + length);
}

}  // namespace

std::wstring DbBinary::Text() const {
  if (bytes.empty()) return L"";
  std::unique_ptr<char[]> hex(BytesToHex(bytes.data(), static_cast<std::int32_t>(bytes.size())));
  std::wstring text;
  for (const char* c = hex.get(); c && *c; ++c) text.push_back(static_cast<wchar_t>(*c));
  return text;
}

std::wstring VariantBoolText(std::int16_t value) { return value == -1 ? L"TRUE" : L"FALSE"; }

void SetDbLanguage(const std::wstring& languageId, const std::wstring& tableListErrorText) {
  std::lock_guard lock(g_languageMutex);
  g_languageId = languageId;
  g_tableListErrorText = tableListErrorText;
}

bool DbUsesEnglishDates() {
  std::lock_guard lock(g_languageMutex);
  return g_languageId == L"english";
}

std::wstring DbTableListErrorText() {
  std::lock_guard lock(g_languageMutex);
  return g_tableListErrorText;
}

std::wstring DbCellText(const DbCell& cell) {
  switch (cell.kind) {
    case DbCell::kNull: return L"";
    case DbCell::kText:
    case DbCell::kDecimal: return cell.text;
    case DbCell::kSigned: return std::to_wstring(cell.signedValue);
    case DbCell::kUnsigned: return std::to_wstring(cell.unsignedValue);
    case DbCell::kDouble: return DoubleText(cell.doubleValue);
    case DbCell::kBit: return cell.signedValue ? L"TRUE" : L"FALSE";
    case DbCell::kDateTime: return FormatOleDateText(ToOleDate(cell.dateTime), DbUsesEnglishDates());
    case DbCell::kBytes: return DbBinary{cell.bytes}.Text();
  }
  return L"";
}

DbValue DbCellValue(const DbCell& cell) {
  DbValue value;
  switch (cell.kind) {
    case DbCell::kNull:
      value.type = kValueText;
      value.text = L"";
      break;
    case DbCell::kText:
      value.type = kValueText;
      value.text = cell.text;
      break;
    case DbCell::kSigned:
      if (cell.bits <= 32) {
        value.type = kValueInt32;
        value.int32 = static_cast<std::int32_t>(cell.signedValue);
      } else {
        value.type = kValueInt64;
        value.int64 = cell.signedValue;
      }
      break;
    case DbCell::kUnsigned:
      if (cell.bits < 32) {
        value.type = kValueInt32;
        value.int32 = static_cast<std::int32_t>(cell.unsignedValue);
      } else if (cell.bits == 32) {
        value.type = kValueInt64;
        value.int64 = static_cast<std::int64_t>(cell.unsignedValue);
      } else {
        value.type = kValueUInt64;
        value.uint64 = cell.unsignedValue;
      }
      break;
    case DbCell::kDouble:
      value.type = kValueDouble;
      value.doubleValue = cell.doubleValue;
      break;
    case DbCell::kDecimal:
      value.type = kValueDouble;
      try {
        value.doubleValue = std::stod(cell.text);
      } catch (const std::exception&) {
        value.doubleValue = 0;
      }
      break;
    case DbCell::kBit:
      value.type = kValueBoolean;
      value.boolean = cell.signedValue != 0;
      break;
    case DbCell::kDateTime: {
      value.type = kValueDateTime;
      std::tm local{};
      local.tm_year = cell.dateTime.year - 1900;
      local.tm_mon = cell.dateTime.month - 1;
      local.tm_mday = cell.dateTime.day;
      local.tm_hour = cell.dateTime.hour;
      local.tm_min = cell.dateTime.minute;
      local.tm_sec = cell.dateTime.second;
      local.tm_isdst = -1;
      value.date = static_cast<std::int64_t>(std::mktime(&local));
      break;
    }
    case DbCell::kBytes:
      value.type = kValueBinary;
      value.binary = std::make_shared<DbBinary>(DbBinary{cell.bytes});
      break;
  }
  return value;
}

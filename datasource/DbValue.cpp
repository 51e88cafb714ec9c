/*
 * Turns the cells a data source hands back into display texts and typed values. VariantToText and
 * DbCellValue each switch over the cell's kind and read only the fields that kind fills. Calendar
 * values become seconds through LocalSeconds. The language settings are shared by the whole
 * program: the error text is guarded by a mutex, the date form is an atomic flag.
 */
#include "datasource/DbValue.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

#include "foundation/TextBuffers.h"
#include "foundation/Tokens.h"

namespace {

// Guards g_tableListErrorText, which readers receive as a copy made under the lock.
std::mutex g_languageMutex;
std::wstring g_tableListErrorText;
// Read for every date a source gives: kept apart from the lock.
std::atomic<bool> g_englishDates{false};

// Local seconds since 1970 of a calendar value; a span or an endless date has none.
std::int64_t LocalSeconds(const vellamora::CalendarValue& value) {
  using vellamora::CalendarValue;
  // Counts years with a year 0, as the day arithmetic needs: 1 BC becomes 0 and 44 BC becomes -43.
  const std::int64_t year = value.beforeChrist ? 1 - value.year : value.year;
  if (value.hasOffset) {
    // A moment with its offset: the same moment wherever it is read.
    const std::int64_t days =
        vellamora::DaysFromCivil(year, static_cast<unsigned>(value.month), static_cast<unsigned>(value.day));
    // Taking the offset away gives UTC: 02:00:00 at +02:00 on 1 January 1970 is 7200 - 7200 = 0.
    return days * 86400 + value.hours * 3600 + value.minutes * 60 + value.seconds -
           static_cast<std::int64_t>(value.offsetSeconds);
  }
  std::tm local{};
  if (value.shape == CalendarValue::Time) {
    // A time without a date is placed on 1 January 1970; the month stays 0 from the
    // initialisation.
    local.tm_year = 70;
    local.tm_mday = 1;
  } else {
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = value.month - 1;
    local.tm_mday = value.day;
  }
  local.tm_hour = static_cast<int>(value.hours);
  local.tm_min = value.minutes;
  local.tm_sec = value.seconds;
  // Lets mktime find out whether daylight saving time applies on that day; a fixed 0 would shift
  // summer times by an hour.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace

std::wstring DbBinary::Text() const {
  if (bytes.empty()) return L"";
  // The returned array is owned here and read up to its closing zero.
  std::unique_ptr<char[]> hex(BytesToHex(bytes.data(), static_cast<std::int32_t>(bytes.size())));
  std::wstring text;
  for (const char* c = hex.get(); c && *c; ++c) text.push_back(static_cast<wchar_t>(*c));
  return text;
}

std::wstring VariantBoolText(std::int16_t value) { return value == -1 ? L"TRUE" : L"FALSE"; }

void SetDbLanguage(const std::wstring& languageId, const std::wstring& tableListErrorText) {
  std::lock_guard lock(g_languageMutex);
  g_englishDates = languageId == L"english";
  g_tableListErrorText = tableListErrorText;
}

// Relaxed order is enough, as no other data is read on the strength of this flag.
bool DbUsesEnglishDates() { return g_englishDates.load(std::memory_order_relaxed); }

std::wstring DbTableListErrorText() {
  std::lock_guard lock(g_languageMutex);
  return g_tableListErrorText;
}

std::wstring VariantToText(const DbCell& cell) {
  switch (cell.kind) {
    case DbCell::kNull: return L"";
    case DbCell::kText:
    case DbCell::kDecimal: return cell.text;
    case DbCell::kSigned: return vellamora::SignedText(cell.signedValue);
    case DbCell::kUnsigned: return vellamora::UnsignedText(cell.unsignedValue);
    case DbCell::kDouble: return vellamora::NumberText(cell.doubleValue);
    // Narrowed back first: 0.1 held as a float widens to 0.10000000149..., and as a double it
    // would need all those digits.
    case DbCell::kFloat: return vellamora::FloatText(static_cast<float>(cell.doubleValue));
    case DbCell::kBit:
    case DbCell::kTruth: return vellamora::TruthText(cell.signedValue != 0);
    case DbCell::kCalendar: return cell.calendarRead ? vellamora::CalendarText(cell.calendar) : cell.text;
    case DbCell::kBytes: return DbBinary{cell.bytes}.Text();
    case DbCell::kError: return kUnreadableCellText;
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
      // Narrower unsigned numbers fit int32, for example 65535 from 16 bits; a full 32-bit one
      // such as 4294967295 does not and goes to int64 below.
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
    case DbCell::kFloat:
      value.type = kValueDouble;
      value.doubleValue = cell.doubleValue;
      break;
    case DbCell::kDecimal:
      value.type = kValueDouble;
      try {
        // The typed value may lose digits that VariantToText still shows. A text that is no
        // number, or one out of a double's range, throws and becomes 0.
        value.doubleValue = std::stod(cell.text);
      } catch (const std::exception&) {
        value.doubleValue = 0;
      }
      break;
    case DbCell::kBit:
    case DbCell::kTruth:
      value.type = kValueBoolean;
      value.boolean = cell.signedValue != 0;
      break;
    case DbCell::kCalendar:
      if (!cell.calendarRead) {
        // A date the program does not read goes on as the text the source gave.
        value.type = kValueText;
        value.text = cell.text;
        break;
      }
      switch (cell.calendar.shape) {
        case vellamora::CalendarValue::Date: value.type = kValueDate; break;
        case vellamora::CalendarValue::Time: value.type = kValueTime; break;
        case vellamora::CalendarValue::DateTime: value.type = kValueDateTime; break;
        default:
          // A span or an endless date is no moment: it goes as the text shown.
          value.type = kValueText;
          value.text = vellamora::CalendarText(cell.calendar);
          // Leaves at once, since LocalSeconds below has no meaning for these shapes.
          return value;
      }
      value.date = LocalSeconds(cell.calendar);
      break;
    case DbCell::kBytes:
      value.type = kValueBinary;
      // The value gets its own copy of the bytes and does not depend on the cell afterwards.
      value.binary = std::make_shared<DbBinary>(DbBinary{cell.bytes});
      break;
    case DbCell::kError:
      value.type = kValueText;
      value.text = kUnreadableCellText;
      break;
  }
  return value;
}

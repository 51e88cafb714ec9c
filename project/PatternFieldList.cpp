/*
 * Converts between a list of pattern records and the byte image of the pattern-data file. Writing
 * joins length-prefixed ANSI texts into one buffer. Reading makes two passes, the first measuring
 * and the second converting, and collects the records aside, so the list grows only when the whole
 * read succeeds. Both directions take their field order from one helper, which keeps them in step.
 */
#include "project/PatternFieldList.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "foundation/TextBuffers.h"
#include "foundation/AnsiText.h"

namespace {

constexpr unsigned kMoreLengthBytes = 0x80;
// A 32-bit length never needs more; a longer run is damage.
constexpr int kMaxLengthBytes = 5;

// The record's texts in the order the file keeps them.
template <typename Field>
auto& FileOrder(Field& field, int index) {
  // Text4 comes before Text3 in the file. Changing this order would swap fields in files already
  // written.
  switch (index) {
    case 0: return field.Text1;
    case 1: return field.Text2;
    case 2: return field.Text4;
    default: return field.Text3;
  }
}

// The length at the position, which moves past it; none at the end of the data.
bool ReadLength(const unsigned char* data, std::size_t size, std::size_t& position, std::size_t& length) {
  length = 0;
  for (int i = 0; i < kMaxLengthBytes; ++i) {
    // Data ending inside a length still gives the bits read so far; only a length with no byte at
    // all is reported as missing.
    if (position >= size) return i > 0;
    const unsigned byte = data[position++];
    // The bytes C8 01 give 72 + (1 << 7) = 200.
    length |= static_cast<std::size_t>(byte & 0x7F) << (7 * i);
    if (!(byte & kMoreLengthBytes)) return true;
  }
  return true;
}

}  // namespace

char* PatternFieldList::Flatten(std::int32_t* length) const {
  if (fields.empty()) return nullptr;
  std::string image;
  for (const PatternField& field : fields) {
    for (int i = 0; i < 4; ++i) {
      std::string text = vellamora::WideToAnsiText(FileOrder(field, i));
      // Keeps the size within the single length byte written next, whose top bit must stay clear.
      if (text.size() > kMaxTextBytes) text.resize(kMaxTextBytes);
      image += static_cast<char>(text.size());
      image += text;
    }
  }
  char* buffer = AllocText(static_cast<std::int32_t>(image.size()));
  std::memcpy(buffer, image.data(), image.size());
  if (length) *length = static_cast<std::int32_t>(image.size());
  return buffer;
}

namespace {

// The records of an image, read as AppendFlattened and AppendWholeRecords
// describe; counted before any text is converted, so a huge image is refused
// at the cost of reading its length bytes.
PatternImageRead ReadRecords(const char* data, std::size_t size, bool wholeRecords,
                             std::vector<PatternField>& records) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t count = 0;
  for (std::size_t position = 0; position < size; ++count) {
    // Tested only when more data follows, so exactly kMaxRecords records are accepted and one
    // further byte is refused.
    if (count == PatternFieldList::kMaxRecords) return PatternImageRead::kTooManyRecords;
    for (int i = 0; i < 4; ++i) {
      std::size_t length = 0;
      // A missing length only ends the count here; the second pass decides whether that is an
      // error.
      if (!ReadLength(bytes, size, position, length)) break;
      // Compared with what is left rather than by adding to the position, so a huge length cannot
      // overflow the sum.
      if (length > size - position) {
        if (wholeRecords) return PatternImageRead::kCutShort;
        length = size - position;
      }
      position += length;
    }
  }
  records.reserve(count);
  for (std::size_t position = 0; position < size;) {
    PatternField field;
    for (int i = 0; i < 4; ++i) {
      std::size_t length = 0;
      if (!ReadLength(bytes, size, position, length)) {
        if (wholeRecords) return PatternImageRead::kCutShort;
        break;
      }
      // For whole records the first pass has already refused any overrun, so this cuts texts only
      // in the tolerant mode.
      length = std::min(length, size - position);
      FileOrder(field, i) = vellamora::AnsiToWideText(std::string_view(data + position, length));
      position += length;
    }
    records.push_back(std::move(field));
  }
  return PatternImageRead::kRead;
}

// Null data counts as an empty image, except when whole records are wanted and the size is not
// zero: that is cut short.
PatternImageRead AppendRecords(std::vector<PatternField>& fields, const char* data, std::size_t size,
                               bool wholeRecords) {
  if (!data) return size == 0 || !wholeRecords ? PatternImageRead::kRead : PatternImageRead::kCutShort;
  std::vector<PatternField> records;
  const PatternImageRead result = ReadRecords(data, size, wholeRecords, records);
  if (result != PatternImageRead::kRead) return result;
  fields.insert(fields.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  return result;
}

}  // namespace

PatternImageRead PatternFieldList::AppendFlattened(const char* data, std::size_t size) {
  return AppendRecords(fields, data, size, false);
}

PatternImageRead PatternFieldList::AppendWholeRecords(const char* data, std::size_t size) {
  return AppendRecords(fields, data, size, true);
}

// Measures with the same conversion as Flatten, so a text that passes here is not cut there. The
// pointer refers into the list and is valid only while its records stay in place.
const std::wstring* PatternFieldList::TooLongText() const {
  for (const PatternField& field : fields)
    for (int i = 0; i < 4; ++i)
      if (vellamora::WideToAnsiText(FileOrder(field, i)).size() > kMaxTextBytes) return &FileOrder(field, i);
  return nullptr;
}

std::wstring PatternTextTooLongFault(const std::wstring& text) {
  const std::wstring shown = text.size() > 40 ? text.substr(0, 40) + L"..." : text;
  return L"The pattern field \"" + shown + L"\" is longer than " + std::to_wstring(PatternFieldList::kMaxTextBytes) +
         L" bytes, which the pattern-data file cannot hold. Shorten it and save again.";
}

// Meant for a failed read: any result other than kTooManyRecords gets the cut-short text.
std::wstring PatternImageFault(PatternImageRead read) {
  if (read == PatternImageRead::kTooManyRecords)
    return L" holds more than " + std::to_wstring(PatternFieldList::kMaxRecords) + L" records: it is damaged.";
  return L" is damaged: a record runs past its end.";
}

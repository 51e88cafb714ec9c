#pragma once
// The pattern fields of a project with the texts and switches of the legacy
// file-creating settings, and the pattern-data file ("pattern_data.txt") the
// project keeps the records in.
//
// The file is the records one after another, nothing else. A record is its
// four texts in the order Text1, Text2, Text4, Text3; a text is its length in
// bytes, one byte of 0 to 127, then its bytes in the ANSI code page. A text
// of more bytes has no place in the file: the project writers refuse it
// (TooLongText), and the image never holds a length byte of 128 or more.
// Reading still takes a length of several bytes of seven bits each, lowest
// first, every byte but the last with its top bit set, as earlier versions
// of the program wrote for longer texts.
#include <cstdint>
#include <string>
#include <vector>

#include "project/PatternField.h"

// What reading a pattern-data image came to.
enum class PatternImageRead {
  kRead,
  kCutShort,        // a record runs past the end of the data
  kTooManyRecords,  // more records than a list holds (PatternFieldList::kMaxRecords)
};

class PatternFieldList {
 public:
  // The most records one image may hold. A record takes as little as four
  // bytes of the file but far more in memory, so a large file of zeros would
  // otherwise become millions of empty records; no project has more than a
  // handful.
  static constexpr std::size_t kMaxRecords = 65536;
  // The most bytes one text of the file holds, in the ANSI code page.
  static constexpr std::size_t kMaxTextBytes = 127;

  PatternFieldList() = default;

  // The image of the pattern-data file in a new buffer (AllocText: zero bytes
  // after the data; the caller frees it with delete[]), its byte count in
  // *length. Null, *length untouched, when the list has no record. A text
  // longer than kMaxTextBytes is cut to them: writers ask TooLongText first.
  char* Flatten(std::int32_t* length) const;
  // Appends the records of a pattern-data image, read from its start to its
  // end. A text running past the end is cut there and the missing fields of
  // a record cut short stay empty. kTooManyRecords, with nothing appended,
  // when the image holds more than kMaxRecords records; else kRead.
  PatternImageRead AppendFlattened(const char* data, std::size_t size);
  // Appends the records of an image that holds whole records only; nothing
  // is appended unless the result is kRead.
  PatternImageRead AppendWholeRecords(const char* data, std::size_t size);
  // The first text that the file cannot hold (more than kMaxTextBytes in the
  // ANSI code page); null when every text fits.
  const std::wstring* TooLongText() const;

  std::vector<PatternField> fields;
  std::wstring PatternItemFile;
  std::int32_t PatternDelFiles = 0;
  std::int32_t IsCreateFilesTitle = 0;
  std::wstring CreateFilesTitle;
  // The pattern-data file, relative to the project's work folder.
  std::wstring PatternFiles;
};

// Why a project with the text cannot be saved, for its ErrorText.
std::wstring PatternTextTooLongFault(const std::wstring& text);

// Why an image was not read, as it follows a name of the file: " is damaged: ...".
std::wstring PatternImageFault(PatternImageRead read);

/*
 * Checks the byte image of a PatternFieldList in both directions: records flattened to bytes, and
 * bytes appended to a list as records. A record is four texts, each a length followed by that many
 * ANSI bytes. Flattened and ReadBack wrap the two directions and ExpectSameRecords compares the
 * outcome, so a table row can be checked as a round trip. Further tests cover texts too long for
 * the length byte, data cut short and images with too many records. Tests that convert texts hold
 * a TestHome, which sets the code page.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/PatternFieldList.h"
#include "support/TestHome.h"

using vellamora::test::TestHome;

namespace {

// Arguments follow the field numbers, but the image stores Text4 before Text3: Record(a, b, c, d)
// is written as a, b, d, c.
PatternField Record(std::wstring text1, std::wstring text2, std::wstring text3, std::wstring text4) {
  PatternField field;
  field.Text1 = std::move(text1);
  field.Text2 = std::move(text2);
  field.Text3 = std::move(text3);
  field.Text4 = std::move(text4);
  return field;
}

// The flattened image as bytes; none for a list without records.
std::optional<std::string> Flattened(const PatternFieldList& list) {
  // No real length is negative, so -7 shows whether Flatten wrote to it.
  std::int32_t length = -7;
  // The caller owns the returned array, and the char[] form releases it with delete[].
  std::unique_ptr<char[]> buffer(list.Flatten(&length));
  if (!buffer) {
    EXPECT_EQ(length, -7);  // untouched
    return std::nullopt;
  }
  // Two zero bytes follow the image and are not counted in length.
  EXPECT_EQ(buffer[length], '\0');
  EXPECT_EQ(buffer[length + 1], '\0');
  // The length must be passed because an empty text puts a zero byte inside the image, where a C
  // string would end.
  return std::string(buffer.get(), static_cast<std::size_t>(length));
}

std::vector<PatternField> ReadBack(const std::string& image) {
  PatternFieldList list;
  list.AppendFlattened(image.data(), image.size());
  return list.fields;
}

void ExpectSameRecords(const std::vector<PatternField>& actual, const std::vector<PatternField>& expected) {
  // In a helper, ASSERT_EQ leaves only the helper and the calling test goes on. It also keeps the
  // loop below from indexing past the shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].Text1, expected[i].Text1) << "record " << i;
    EXPECT_EQ(actual[i].Text2, expected[i].Text2) << "record " << i;
    EXPECT_EQ(actual[i].Text3, expected[i].Text3) << "record " << i;
    EXPECT_EQ(actual[i].Text4, expected[i].Text4) << "record " << i;
  }
}

}  // namespace

TEST(PatternFieldList, RecordsFlattenToTheFileImage) {
  TestHome home;  // the ANSI code page 1251
  // Literals are split after a hex escape because "\x01a" would read as one escape. The image of
  // two records needs its size, 15, since it holds zero bytes: 8 for the first record and 7 for
  // the second. The empty list has no image at all, while one empty record gives four zero bytes.
  const struct {
    std::vector<PatternField> records;
    std::optional<std::string> image;
  } cases[] = {
      {{}, std::nullopt},
      {{Record(L"a", L"b", L"c", L"d")},
       std::string("\x01"
                   "a"
                   "\x01"
                   "b"
                   "\x01"
                   "d"
                   "\x01"
                   "c")},
      {{Record(L"a", L"b", L"c", L"d"), Record(L"ee", L"", L"", L"Я")},
       std::string("\x01"
                   "a"
                   "\x01"
                   "b"
                   "\x01"
                   "d"
                   "\x01"
                   "c"
                   "\x02"
                   "ee"
                   "\x00"
                   "\x01"
                   "\xDF"
                   "\x00",
                   15)},
      {{Record(L"", L"", L"", L"")}, std::string(4, '\0')},
      {{Record(std::wstring(127, L'x'), L"", L"", L"")},
       std::string("\x7F") + std::string(127, 'x') + std::string(3, '\0')},
  };
  for (const auto& c : cases) {
    PatternFieldList list;
    list.fields = c.records;
    EXPECT_EQ(Flattened(list), c.image) << c.records.size() << " records";
    if (c.image) ExpectSameRecords(ReadBack(*c.image), c.records);
  }
}

// The file keeps one length byte of 0 to 127 per text: every text that fits
// survives a write and a read; a longer one is named by TooLongText, and the
// image never takes a length byte it cannot hold.
TEST(PatternFieldList, TextsUpTo127BytesSurviveAndLongerOnesAreNamed) {
  TestHome home;  // the ANSI code page 1251: one byte a letter
  std::vector<PatternField> records;
  // Both ends of the range that one length byte may hold, and their neighbours.
  for (std::size_t length : {0u, 1u, 126u, 127u}) {
    std::wstring text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<wchar_t>(i % 2 ? L'ж' : L'a' + i % 26);
    // The third text is cut to 100 characters so that the "!" in front cannot push it over 127.
    records.push_back(Record(text, L"after " + std::to_wstring(length), L"!" + text.substr(0, 100), L"z"));
  }
  PatternFieldList list;
  list.fields = records;
  EXPECT_EQ(list.TooLongText(), nullptr);
  const std::optional<std::string> image = Flattened(list);
  ASSERT_TRUE(image);
  ExpectSameRecords(ReadBack(*image), records);

  // 128 letters, one byte each in this code page, is the shortest text that does not fit.
  const std::wstring longText(128, L'ж');
  // Puts the long text in each of the four fields in turn, so that a check missing for one of them
  // shows.
  for (int field = 0; field < 4; ++field) {
    PatternFieldList withLong;
    withLong.fields = records;
    PatternField extra = Record(L"a", L"b", L"c", L"d");
    std::wstring* texts[] = {&extra.Text1, &extra.Text2, &extra.Text3, &extra.Text4};
    *texts[field] = longText;
    withLong.fields.push_back(extra);
    ASSERT_NE(withLong.TooLongText(), nullptr) << field;
    EXPECT_EQ(*withLong.TooLongText(), longText);
    // Flattened all the same, the text is cut to the bytes the file holds.
    const std::optional<std::string> cut = Flattened(withLong);
    ASSERT_TRUE(cut);
    // The earlier records flatten as before, so what lies past image->size() belongs to the extra
    // record. Its long text consists of 0xE6 bytes, which are skipped; the rest are short letters
    // and length bytes, which must stay below 128.
    for (unsigned char byte : cut->substr(image->size()))
      if (byte != static_cast<unsigned char>('\xE6')) EXPECT_LT(byte, 0x80u) << "a length byte of 128 or more";
    const std::vector<PatternField> back = ReadBack(*cut);
    ASSERT_EQ(back.size(), records.size() + 1);
    const PatternField& last = back.back();
    const std::wstring* read[] = {&last.Text1, &last.Text2, &last.Text3, &last.Text4};
    EXPECT_EQ(*read[field], std::wstring(127, L'ж')) << field;
  }
  EXPECT_NE(PatternTextTooLongFault(longText).find(L"127"), std::wstring::npos);
}

// Files of earlier versions of the program kept longer texts with a length of
// several bytes; they still read whole.
TEST(PatternFieldList, LongTextsOfEarlierFilesStillRead) {
  TestHome home;
  // Seven bits per length byte, lowest first, with the high bit set while more follow: 80 01 is 0
  // + 1 * 128 = 128, and AC 02 is 44 + 2 * 128 = 300. The final zero is added as a char, since a
  // "\0" literal would append nothing.
  const std::string image = std::string("\x80\x01") + std::string(128, 'x') + std::string("\xAC\x02") +
                            std::string(300, 'y') + "\x01z" + '\0';
  ExpectSameRecords(ReadBack(image), {Record(std::wstring(128, L'x'), std::wstring(300, L'y'), L"", L"z")});
}

TEST(PatternFieldList, ReadingTakesWhatTheDataHolds) {
  TestHome home;
  // In the second case the length promises five bytes but two are left, so the text is "bc".
  const struct {
    std::string image;
    std::vector<PatternField> expected;
  } cases[] = {
      {"", {}},
      // A record cut short: the text cut at the end, the missing fields empty.
      {std::string("\x01"
                   "a"
                   "\x05"
                   "bc"),
       {Record(L"a", L"bc", L"", L"")}},
      {std::string("\x01"
                   "a"),
       {Record(L"a", L"", L"", L"")}},
      // A length whose continuation is missing.
      {std::string("\x01"
                   "a"
                   "\x80"),
       {Record(L"a", L"", L"", L"")}},
      {std::string("\x02"
                   "\xCF\xF0"
                   "\x00"
                   "\x00"
                   "\x00"
                   "\x01"
                   "q",
                   8),
       {Record(L"Пр", L"", L"", L""), Record(L"q", L"", L"", L"")}},
  };
  for (const auto& c : cases) ExpectSameRecords(ReadBack(c.image), c.expected);
  PatternFieldList list;
  list.fields.push_back(Record(L"kept", L"", L"", L""));
  list.AppendFlattened(
      "\x01"
      "n"
      "\x00"
      "\x00"
      "\x00",
      5);
  ExpectSameRecords(list.fields, {Record(L"kept", L"", L"", L""), Record(L"n", L"", L"", L"")});
  // A null pointer adds nothing, even with a size that is not zero.
  list.AppendFlattened(nullptr, 4);
  EXPECT_EQ(list.fields.size(), 2u);
}

TEST(PatternFieldList, NewRecordsAndListsAreEmpty) {
  PatternField field = Record(L"a", L"b", L"c", L"d");
  EXPECT_TRUE(field.Clear());
  ExpectSameRecords({field}, {Record(L"", L"", L"", L"")});
  const PatternFieldList list;
  EXPECT_TRUE(list.fields.empty());
  EXPECT_TRUE(list.PatternItemFile.empty() && list.CreateFilesTitle.empty() && list.PatternFiles.empty());
  EXPECT_EQ(list.PatternDelFiles, 0);
  EXPECT_EQ(list.IsCreateFilesTitle, 0);
}

// Records beyond the bound are refused whole, before a text is converted, by
// both readers; the list keeps what it held.
TEST(PatternFieldList, AnImageOfMoreRecordsThanTheBoundIsRefusedWhole) {
  TestHome home;
  constexpr std::size_t kMax = PatternFieldList::kMaxRecords;
  const std::string oneRecord(
      "\x01"
      "a"
      "\x00"
      "\x00"
      "\x00",
      5);
  std::string atTheBound;
  for (std::size_t i = 0; i < kMax; ++i) atTheBound += oneRecord;
  // An empty record takes four zero bytes, the least a record can, so (kMax + 1) * 4 zeros are
  // just one record too many. The last image, 64 MiB of zeros, would be 16,777,216 records.
  const struct {
    std::string image;
    PatternImageRead result;
    std::size_t records;
  } cases[] = {
      {atTheBound, PatternImageRead::kRead, kMax},
      {atTheBound + oneRecord, PatternImageRead::kTooManyRecords, 0},
      {std::string((kMax + 1) * 4, '\0'), PatternImageRead::kTooManyRecords, 0},
      {std::string(std::size_t{64} << 20, '\0'), PatternImageRead::kTooManyRecords, 0},
  };
  for (const auto& c : cases) {
    for (bool whole : {false, true}) {
      SCOPED_TRACE(std::to_string(c.image.size()) + (whole ? " whole records" : " as it comes"));
      // A fresh list for each reader, with one record in it to show that a refusal neither adds to
      // the list nor empties it.
      PatternFieldList list;
      list.fields.push_back(Record(L"kept", L"", L"", L""));
      const PatternImageRead read = whole ? list.AppendWholeRecords(c.image.data(), c.image.size())
                                          : list.AppendFlattened(c.image.data(), c.image.size());
      EXPECT_EQ(read, c.result);
      ASSERT_EQ(list.fields.size(), 1 + c.records);
      EXPECT_EQ(list.fields.front().Text1, L"kept");
      // After a refusal the last record is still the kept one, so this holds only where records
      // were added.
      if (c.records) EXPECT_EQ(list.fields.back().Text1, L"a");
    }
  }
  EXPECT_EQ(PatternImageFault(PatternImageRead::kTooManyRecords), L" holds more than 65536 records: it is damaged.");
}

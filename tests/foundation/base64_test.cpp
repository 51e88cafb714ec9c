#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Base64.h"

namespace {

std::string Decode(const std::wstring& text, std::int32_t count = -1) {
  if (count < 0) count = static_cast<std::int32_t>(text.size());
  // A sentinel after the room the contract asks for shows nothing is written past it.
  std::string buffer(static_cast<std::size_t>(Base64DecodedSize(count)) + 4, '\xEE');
  const std::int32_t written = DecodeBase64(text, count, buffer.data());
  EXPECT_LE(written, Base64DecodedSize(count));
  for (std::size_t i = static_cast<std::size_t>(written); i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], '\xEE') << "written past the decoded bytes at " << i;
  return buffer.substr(0, static_cast<std::size_t>(written));
}

std::wstring Encode(const std::string& bytes) {
  std::wstring text = L"previous contents";
  const std::int32_t length = EncodeBase64(bytes.data(), static_cast<std::int32_t>(bytes.size()), text);
  EXPECT_EQ(length, static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(length, Base64EncodedLength(static_cast<std::int32_t>(bytes.size())));
  return text;
}

}  // namespace

TEST(Base64, EncodesWithPadding) {
  struct Case {
    std::string bytes;
    std::wstring text;
  };
  const Case cases[] = {
      {"", L""},
      {"f", L"Zg=="},
      {"fo", L"Zm8="},
      {"foo", L"Zm9v"},
      {"foobar", L"Zm9vYmFy"},
      {std::string("\x00\xFF\xFE", 3), L"AP/+"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.bytes), c.text) << c.bytes;
}

TEST(Base64, EveryShortSequenceRoundTrips) {
  for (int length = 0; length <= 9; ++length) {
    std::string bytes;
    for (int i = 0; i < length; ++i) bytes += static_cast<char>(0xFF - 37 * i);
    EXPECT_EQ(Decode(Encode(bytes)), bytes) << length;
  }
}

TEST(Base64, Decodes) {
  struct Case {
    std::wstring text;
    std::string bytes;
  };
  const Case cases[] = {
      {L"Zg==", "f"},
      {L"Zm8=", "fo"},
      {L"Zm9v", "foo"},
      {L"Zm9", ""},               // an unfinished group without "=" gives nothing
      {L"Zg==Zm9v", "f"},         // nothing after the first "=" is read
      {L"Zm9vYmFy", "foobar"},
      {L"Zm9v\r\nYmFy", "foobar"},  // line breaks take no position
      {L"Zm9v YmFy\t", "foobar"},
      {L"Zm\t9v\tYm Fy", "foobar"},  // a tab or blank inside a group takes no position either
      {L"Zm\r\n8=", "fo"},
      {L"A*==", std::string(1, '\0')},  // other characters still count as 0
      {L"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text), c.bytes);
}

TEST(Base64, AWrappedMailBodyDecodes) {
  std::string bytes;
  for (int i = 0; i < 500; ++i) bytes += static_cast<char>(i * 7);
  const std::wstring flat = Encode(bytes);
  std::wstring wrapped;
  for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + L"\r\n";
  EXPECT_EQ(Decode(wrapped), bytes);
}

TEST(Base64, CountLimitsTheCharactersRead) {
  EXPECT_EQ(Decode(L"Zm9vYmFy", 4), "foo");
  EXPECT_EQ(Decode(L"Zm9vYmFy", 0), "");
  unsigned char buffer[16] = {};
  EXPECT_EQ(DecodeBase64(L"Zm9v", 400, buffer), 3);  // never past the text
}

TEST(Base64, Sizes) {
  const std::int32_t encoded[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {7, 12}};
  for (const auto& c : encoded) EXPECT_EQ(Base64EncodedLength(c[0]), c[1]) << c[0];
  EXPECT_EQ(Base64DecodedSize(4), 3);
  EXPECT_EQ(Base64DecodedSize(8), 6);
  EXPECT_EQ(Base64DecodedSize(0), 0);
}

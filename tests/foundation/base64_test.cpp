/*
 * Checks Base64 encoding and decoding in two forms: one works on wide text and a buffer of the
 * caller's, the other returns its result in an allocated block. Two helpers wrap the wide form and
 * check the reported lengths and the bounds of the buffer on each call, so the tests built on them
 * compare contents only. The block form is then held against the wide encoder and the same
 * decoding rules, and its refusals are checked last. Blocks handed out by a successful call are
 * released with XFree.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/MemoryManager.h"

namespace {

std::string Decode(const std::wstring& text, std::int32_t count = -1) {
  // A negative count stands for the whole text here; the decoder itself is always given a real
  // count.
  if (count < 0) count = static_cast<std::int32_t>(text.size());
  // A sentinel after the room the contract asks for shows nothing is written past it.
  std::string buffer(static_cast<std::size_t>(Base64DecodedSize(count)) + 4, '\xEE');
  const std::int32_t written = DecodeBase64(text, count, buffer.data());
  EXPECT_LE(written, Base64DecodedSize(count));
  // Starts at the written count, not at the promised size, so unused room inside the contract must
  // stay untouched too.
  for (std::size_t i = static_cast<std::size_t>(written); i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], '\xEE') << "written past the decoded bytes at " << i;
  return buffer.substr(0, static_cast<std::size_t>(written));
}

std::wstring Encode(const std::string& bytes) {
  // The old contents must be replaced, not appended to; otherwise both the length and the text
  // would differ.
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
  // The last case reaches the two non-alphanumeric symbols: 00 FF FE splits into the 6-bit values
  // 0, 15, 63, 62, which are "A", "P", "/", "+". Its length is given explicitly because the
  // leading zero byte would end a C string.
  const Case cases[] = {
      {"", L""},        {"f", L"Zg=="},          {"fo", L"Zm8="},
      {"foo", L"Zm9v"}, {"foobar", L"Zm9vYmFy"}, {std::string("\x00\xFF\xFE", 3), L"AP/+"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.bytes), c.text) << c.bytes;
}

TEST(Base64, EveryShortSequenceRoundTrips) {
  for (int length = 0; length <= 9; ++length) {
    std::string bytes;
    // Lengths 0 to 9 meet each remainder modulo 3 several times. Many of the bytes are above 0x7F,
    // and from i = 7 the value goes negative and wraps (255 - 259 = -4 becomes 0xFC), so a
    // sign-extension slip in the encoder would show.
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
      {L"Zm9", ""},        // an unfinished group without "=" gives nothing
      {L"Zg==Zm9v", "f"},  // nothing after the first "=" is read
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
  // Since 7 is odd, the low byte of i * 7 takes all 256 values within the first 256 steps.
  for (int i = 0; i < 500; ++i) bytes += static_cast<char>(i * 7);
  const std::wstring flat = Encode(bytes);
  std::wstring wrapped;
  // 500 bytes give 668 characters, so eight lines of 76 and one of 60. As 76 is a multiple of 4,
  // these breaks fall between groups; breaks inside a group are covered by the table above.
  for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + L"\r\n";
  EXPECT_EQ(Decode(wrapped), bytes);
}

TEST(Base64, CountLimitsTheCharactersRead) {
  EXPECT_EQ(Decode(L"Zm9vYmFy", 4), "foo");
  EXPECT_EQ(Decode(L"Zm9vYmFy", 0), "");
  unsigned char buffer[16] = {};
  // Sixteen bytes are enough despite the count of 400, because reading stops after the four
  // characters present.
  EXPECT_EQ(DecodeBase64(L"Zm9v", 400, buffer), 3);  // never past the text
}

TEST(Base64, Sizes) {
  // Each started group of three bytes costs four characters: 7 bytes make three groups, hence 12.
  const std::int32_t encoded[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {7, 12}};
  for (const auto& c : encoded) EXPECT_EQ(Base64EncodedLength(c[0]), c[1]) << c[0];
  EXPECT_EQ(Base64DecodedSize(4), 3);
  EXPECT_EQ(Base64DecodedSize(8), 6);
  EXPECT_EQ(Base64DecodedSize(0), 0);
}

// The global-memory forms: a zeroed block of kind 4 that ends in a zero byte
// after what it holds, freed by its kind.
TEST(Base64, GlobalBlocksRoundTripEveryShortSequence) {
  for (int length = 0; length <= 9; ++length) {
    std::string bytes;
    for (int i = 0; i < length; ++i) bytes += static_cast<char>(0xFF - 37 * i);
    void* encoded = reinterpret_cast<void*>(1);
    const std::int32_t textLength = EncodeBase64Global(bytes.data(), length, encoded);
    ASSERT_NE(encoded, nullptr) << length;
    EXPECT_EQ(AllocationKindOf(encoded), 4) << length;
    EXPECT_EQ(textLength, Base64EncodedLength(length)) << length;
    const char* text = static_cast<const char*>(encoded);
    EXPECT_EQ(text[textLength], '\0') << length;
    std::wstring wide;
    EncodeBase64(bytes.data(), length, wide);
    // Base64 characters are ASCII, so widening them one by one gives a fair comparison with the
    // wide encoder.
    EXPECT_EQ(std::wstring(text, text + textLength), wide) << length;

    void* decoded = nullptr;
    // The input points into the encoded block, so that block may be freed only after this call.
    const std::int32_t count = DecodeBase64Global(text, textLength, decoded);
    ASSERT_NE(decoded, nullptr) << length;
    EXPECT_EQ(AllocationKindOf(decoded), 4) << length;
    EXPECT_EQ(std::string(static_cast<const char*>(decoded), static_cast<std::size_t>(count)), bytes) << length;
    EXPECT_EQ(static_cast<const char*>(decoded)[count], '\0') << length;
    EXPECT_TRUE(XFree(encoded, 1, 4));
    EXPECT_TRUE(XFree(decoded, 1, 4));
  }
}

TEST(Base64, GlobalDecodingReadsAsTheWideDecoderDoes) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zg==Zm9v", "f"},
      {"Zm9", ""},
      {"A*==", std::string(1, '\0')},
      {"\xD0\x96"
       "AAA",
       std::string("\0\0\0", 3)},  // bytes outside the alphabet count as 0
  };
  for (const Case& c : cases) {
    void* block = nullptr;
    const std::int32_t count = DecodeBase64Global(c.text.data(), static_cast<std::int32_t>(c.text.size()), block);
    ASSERT_NE(block, nullptr) << c.text;
    // The string is built from the count because decoded data may hold zero bytes, as the "A*=="
    // case does.
    EXPECT_EQ(std::string(static_cast<const char*>(block), static_cast<std::size_t>(count)), c.bytes) << c.text;
    XFree(block, 1, 4);
  }
}

TEST(Base64, GlobalFormsRefuseCountsTheyCannotServe) {
  // The pointer starts out non-null so that the checks below prove a refused call sets it to null;
  // it is reset before each of these calls.
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(EncodeBase64Global("abc", -1, block), 0);
  EXPECT_EQ(block, nullptr);
  // 2147483647 bytes would need 715827883 groups, or 2863311532 characters, which is more than a
  // signed 32-bit length holds.
  block = reinterpret_cast<void*>(1);
  // Its text would be longer than any 32-bit length.
  EXPECT_EQ(EncodeBase64Global("abc", 2147483647, block), 0);
  EXPECT_EQ(block, nullptr);
  block = reinterpret_cast<void*>(1);
  EXPECT_EQ(DecodeBase64Global("Zg==", -4, block), 0);
  EXPECT_EQ(block, nullptr);
  // A bad pointer is refused as every helper refuses one.
  EXPECT_THROW(EncodeBase64Global(nullptr, 3, block), std::bad_alloc);
  EXPECT_THROW(DecodeBase64Global(nullptr, 4, block), std::bad_alloc);
  // Nothing to encode or decode still gives a block: its zero byte.
  ASSERT_EQ(EncodeBase64Global(nullptr, 0, block), 0);
  // A null source is accepted here because the count is 0; with a count of 3 the same pointer
  // throws.
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(*static_cast<const char*>(block), '\0');
  XFree(block, 1, 4);
}

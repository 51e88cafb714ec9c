/*
 * Checks a Blowfish cipher against published answers, first block by block as two 32-bit halves,
 * then over byte buffers. The helpers turn the tables' hex text into bytes and halves, and turn
 * results back into text for comparison. Each test that encrypts sets the key first, on a cipher
 * object of its own. The buffer tests then cover what the tables do not: the byte order within a
 * half, the padding of a short last block, and output written over its own input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "project/BlowfishCipher.h"

namespace {

// Takes the digits in pairs, so "0123" gives the bytes 01 and 23. A single digit left at the end
// is dropped.
std::vector<unsigned char> Hex(const std::string& text) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Needs four readable bytes. Each is widened before its shift, because a byte from 0x80 up shifted
// by 24 would not fit a signed int.
std::uint32_t BigEndian(const unsigned char* b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::string BlockHex(std::uint32_t left, std::uint32_t right) {
  // Sixteen digits and the closing zero. The digits are upper case and filled with zeros because
  // the tables are compared as text.
  char text[17];
  std::snprintf(text, sizeof text, "%08X%08X", left, right);
  return text;
}

// Each text is 16 upper-case hex digits, that is 8 bytes.
struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Eric Young's published ECB table, halves stated big-endian.
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The same table's key-length series: the first n bytes of one key, one block.
const char* const kSetKeyCiphers[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

}  // namespace

TEST(BlowfishCipher, PublishedEcbVectorsEncryptAndDecrypt) {
  for (const Vector& v : kEcbVectors) {
    // All rows share the same assertions, so the trace is what names the failing one.
    SCOPED_TRACE(std::string(v.key) + " " + v.plain);
    const auto key = Hex(v.key);
    const auto plain = Hex(v.plain);
    BlowfishCipher cipher;
    cipher.SetKey(key.data(), static_cast<int>(key.size()));
    std::uint32_t left = BigEndian(plain.data());
    std::uint32_t right = BigEndian(plain.data() + 4);
    // The halves are changed in place, so DecryptBlock below starts from this result and must
    // bring back the plaintext.
    cipher.EncryptBlock(left, right);
    EXPECT_EQ(BlockHex(left, right), v.cipher);
    cipher.DecryptBlock(left, right);
    EXPECT_EQ(BlockHex(left, right), v.plain);
  }
}

TEST(BlowfishCipher, PublishedKeyLengthVectors) {
  const auto fullKey = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  // Entry length - 1 of the table belongs to a key of that many bytes, so the limit of 24 must
  // match both the table's size and the full key.
  for (int length = 1; length <= 24; ++length) {
    SCOPED_TRACE(length);
    BlowfishCipher cipher;
    cipher.SetKey(fullKey.data(), length);
    // The halves of the block FEDCBA9876543210.
    std::uint32_t left = 0xFEDCBA98;
    std::uint32_t right = 0x76543210;
    cipher.EncryptBlock(left, right);
    EXPECT_EQ(BlockHex(left, right), kSetKeyCiphers[length - 1]);
  }
}

TEST(BlowfishCipher, BufferBlocksTakeTheirHalvesLittleEndian) {
  // The buffer block b0..b7 encrypts like the standard block b3 b2 b1 b0 b7 b6 b5 b4.
  const auto key = Hex("0123456789ABCDEF");
  BlowfishCipher cipher;
  cipher.SetKey(key.data(), 8);
  // Equal bytes read the same in either order, so the standard answer for this key and block
  // applies, and only the output shows how the halves are stored.
  const unsigned char buffer[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  unsigned char out[8];
  EXPECT_EQ(cipher.Encode(buffer, out, 8), 8u);
  // 61F9C380 2281B096 with each half's bytes reversed.
  const unsigned char expected[8] = {0x80, 0xC3, 0xF9, 0x61, 0x96, 0xB0, 0x81, 0x22};
  EXPECT_EQ(std::memcmp(out, expected, 8), 0);
  unsigned char back[8];
  cipher.Decode(out, back, 8);
  EXPECT_EQ(std::memcmp(back, buffer, 8), 0);
}

TEST(BlowfishCipher, PaddedLengths) {
  const struct {
    std::uint32_t length, padded;
  } cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}};
  for (const auto& c : cases) EXPECT_EQ(BlowfishCipher::GetPaddedLength(c.length), c.padded) << c.length;
}

TEST(BlowfishCipher, InPlaceGivesTheSameBytesAsSeparateBuffers) {
  const std::string key = "Tqwzylp5820419376Rmuvbkah046k2x";
  BlowfishCipher cipher;
  cipher.SetKey(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  unsigned char text[16] = "eleven char";  // 11 bytes, room for the padding
  unsigned char separate[16];
  // A filler other than zero, so that bytes Encode failed to write would show in the comparison.
  std::memset(separate, 0xEE, sizeof separate);
  // Must run before the in-place call, which overwrites the plaintext. Both return 16, the padded
  // length of 11.
  EXPECT_EQ(cipher.Encode(text, separate, 11), 16u);
  EXPECT_EQ(cipher.Encode(text, text, 11), 16u);
  EXPECT_EQ(std::memcmp(text, separate, 16), 0);
  // A short last block decodes as if completed with zeros.
  unsigned char decoded[16];
  cipher.Decode(separate, decoded, 16);
  // Compares all 16 bytes, since a string comparison would stop at the first zero and miss the
  // padding.
  EXPECT_EQ(std::memcmp(decoded, "eleven char\0\0\0\0\0", 16), 0);
}

/*
 * Wraps libcrypto's digests, HMAC and random source, and turns their raw bytes into text. Raw
 * results are strings that may hold zero bytes, so their size counts, not a terminator; the
 * functions ending in Hex pass them through LowerHex. A library failure is thrown as a
 * runtime_error, so a returned value is a complete result.
 */
#include "platform/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace vellamora::digest {

namespace {

std::string DigestOf(std::string_view data, const EVP_MD* kind, const char* name) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &length, kind, nullptr)) {
    throw std::runtime_error(std::string(name) + " is not available");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

std::string Md5(std::string_view data) { return DigestOf(data, EVP_md5(), "MD5"); }

std::string Sha256(std::string_view data) { return DigestOf(data, EVP_sha256(), "SHA-256"); }

std::string LowerHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // The unsigned type keeps the index within 0 to 15; a negative char would shift to a negative
  // index. Byte 0xAF gives 10 and 15, so "af".
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string Md5Hex(std::string_view data) { return LowerHex(Md5(data)); }

std::string HmacMd5Hex(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), digest, &length)) {
    throw std::runtime_error("HMAC-MD5 is not available");
  }
  return LowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// The text is twice byteCount long: 8 bytes give 16 digits.
std::string RandomHex(size_t byteCount) {
  std::vector<unsigned char> bytes(byteCount);
  // Compared with 1 because the call can also report failure as -1, which a plain truth test would
  // take for success.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes");
  }
  return LowerHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vellamora::digest

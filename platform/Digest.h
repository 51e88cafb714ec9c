#pragma once
// Digests and random text (the mail logins, message ids), on libcrypto.
#include <string>
#include <string_view>

namespace vellamora::digest {

// The raw 16 bytes of the MD5 digest.
std::string Md5(std::string_view data);
// Lower-case hexadecimal of bytes.
std::string LowerHex(std::string_view bytes);
std::string Md5Hex(std::string_view data);
// The raw 32 bytes of the SHA-256 digest.
std::string Sha256(std::string_view data);
std::string HmacMd5Hex(std::string_view key, std::string_view data);
// byteCount bytes from the system's random source as lower-case hexadecimal.
std::string RandomHex(size_t byteCount);

}  // namespace vellamora::digest

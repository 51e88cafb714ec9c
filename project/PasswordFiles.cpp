/*
 * Encrypts secrets with Blowfish and turns them back into text, in three pairs of functions that
 * share one cipher setup. Password files hold the encrypted bytes themselves, the access key
 * becomes hexadecimal text, and the database password becomes hexadecimal text behind a prefix.
 * The first two go through the ANSI code page, the third through UTF-8. No key or cipher is kept
 * between calls: each call reads its key setting again, so a setting changed between writing and
 * reading makes the earlier data unreadable.
 */
#include "project/PasswordFiles.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/CXRegistry.h"
#include "foundation/CodePages.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/Tokens.h"
#include "project/BlowfishCipher.h"
#include "project/PrivateFile.h"
#include "platform/Utf8.h"

namespace vellamora {
namespace {

constexpr const char* kProgramKey = "Software\\Vellamora";

// A missing setting and an empty one both give the default, so an empty registry value cannot
// blank the key.
std::string KeySetting(const char* name, const char* defaultKey) {
  CXRegistry registry;
  std::unique_ptr<char[]> value(registry.ReadString(HKEY_CURRENT_USER, kProgramKey, name));
  if (!value || value[0] == '\0') return defaultKey;
  return value.get();
}

std::unique_ptr<BlowfishCipher> KeyedCipher(const std::string& key) {
  auto cipher = std::make_unique<BlowfishCipher>();
  cipher->SetKey(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  return cipher;
}

// A null result from the conversion becomes an empty string, so callers never handle a null
// pointer.
std::string ToAnsi(const std::wstring& text) {
  if (text.empty()) return {};
  std::unique_ptr<char[]> ansi(WideToMultiByteAlloc(text.c_str(), 0, 0));
  return ansi ? std::string(ansi.get()) : std::string();
}

std::wstring FromAnsi(const char* text) {
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(text, 0, 0));
  return wide ? std::wstring(wide.get()) : std::wstring();
}

// The bytes encrypted and zero-padded to a multiple of 8.
std::string Encrypt(const std::string& plain, const std::string& key) {
  // The buffer has the padded size before encoding starts: a password of 10 bytes gives 16 bytes,
  // one of 8 bytes stays at 8.
  std::string buffer(BlowfishCipher::GetPaddedLength(static_cast<std::uint32_t>(plain.size())), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
  KeyedCipher(key)->Encode(reinterpret_cast<const unsigned char*>(plain.data()), bytes,
                           static_cast<std::uint32_t>(plain.size()));
  return buffer;
}

// The text the bytes decrypt to, up to its first zero byte.
std::wstring Decrypt(const unsigned char* data, std::uint32_t length, const std::string& key) {
  // The extra byte stays zero and ends the text when the password fills its last block: 16
  // decrypted bytes sit in a buffer of 17. Without it FromAnsi would read past the end.
  std::vector<unsigned char> buffer(BlowfishCipher::GetPaddedLength(length) + 1, 0);
  KeyedCipher(key)->Decode(data, buffer.data(), length);
  std::wstring text = FromAnsi(reinterpret_cast<const char*>(buffer.data()));
  // The clear bytes are overwritten only after the conversion has copied them; the returned text
  // is still in clear.
  std::fill(buffer.begin(), buffer.end(), 0);
  return text;
}

}  // namespace

std::string PasswordFileKey() { return KeySetting("PasswordFileKey", "Tqwzylp5820419376Rmuvbkah046k2x"); }

std::string ApiKeyCipherKey() { return KeySetting("ApiKeyCipherKey", "QmcPwnKrzLoTbhEjy"); }

int WritePasswordFile(const std::wstring& path, const std::wstring& password) {
  const std::filesystem::path file = vellamora::OsPathFromWide(path.c_str());
  if (password.empty()) {
    // Removing a file that does not exist sets no error, so an empty password with no file also
    // counts as done.
    std::error_code error;
    std::filesystem::remove(file, error);
    return error ? 0 : 1;
  }
  // No box here: the save that writes the file tells the user, once, with its own reason.
  return WritePrivateFile(file, Encrypt(ToAnsi(password), PasswordFileKey())) ? 1 : 0;
}

int ReadPasswordFile(const std::wstring& path, std::wstring& password) {
  // Checked first so that a missing file, a normal case, ends here and never reaches the read that
  // shows an error box.
  if (!::FileExistsW(path.c_str())) return 0;
  std::uint32_t size = 0;
  std::unique_ptr<char[]> bytes(::ReadWholeFileW(path.c_str(), &size));
  if (!bytes) return 0;
  // The password is assigned only once the bytes are in hand, so each return of 0 leaves the
  // caller's text alone.
  password = Decrypt(reinterpret_cast<const unsigned char*>(bytes.get()), size, PasswordFileKey());
  return 1;
}

std::wstring EncryptApiKey(const std::wstring& key) {
  const std::string encrypted = Encrypt(ToAnsi(key), ApiKeyCipherKey());
  if (encrypted.empty()) return {};
  // Each byte becomes two digits, so a key of 10 characters in a single-byte code page is 16
  // encrypted bytes and 32 digits.
  std::unique_ptr<char[]> hex(BytesToHex(reinterpret_cast<const unsigned char*>(encrypted.data()),
                                         static_cast<std::int32_t>(encrypted.size())));
  return FromAnsi(hex.get());
}

std::wstring DecryptApiKey(const std::wstring& protectedText) {
  const std::string hex = ToAnsi(protectedText);
  if (hex.empty()) return {};
  std::unique_ptr<unsigned char[]> bytes(HexToBytes(hex.c_str()));
  // HexToBytes reports no length, so the byte count comes from the text: 32 digits are 16 bytes.
  return Decrypt(bytes.get(), static_cast<std::uint32_t>(hex.size() / 2), ApiKeyCipherKey());
}

namespace {

constexpr std::wstring_view kDbPasswordPrefix = L"blowfish:";

// Lower-case digits fail because ProtectDbPassword writes upper case only. Empty text passes, so
// the caller rules it out beforehand.
bool IsUpperHex(std::wstring_view text) {
  for (wchar_t c : text)
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
  return true;
}

}  // namespace

std::wstring ProtectDbPassword(const std::wstring& password) {
  if (password.empty()) return {};
  const std::string encrypted = Encrypt(WideToUtf8(password), PasswordFileKey());
  std::unique_ptr<char[]> hex(BytesToHex(reinterpret_cast<const unsigned char*>(encrypted.data()),
                                         static_cast<std::int32_t>(encrypted.size())));
  return std::wstring(kDbPasswordPrefix) + Utf8ToWide(hex.get());
}

std::wstring RevealDbPassword(const std::wstring& value) {
  if (value.size() <= kDbPasswordPrefix.size() || value.compare(0, kDbPasswordPrefix.size(), kDbPasswordPrefix) != 0)
    return value;
  const std::wstring_view hexText = std::wstring_view(value).substr(kDbPasswordPrefix.size());
  // One 8-byte block is 16 digits, so "blowfish:ABCD" comes back unchanged as a clear password.
  // Past this line the decoder gets whole blocks only.
  if (hexText.size() % 16 != 0 || !IsUpperHex(hexText)) return value;
  const std::string hex = WideToUtf8(hexText);
  std::unique_ptr<unsigned char[]> bytes(HexToBytes(hex.c_str()));
  const std::uint32_t length = static_cast<std::uint32_t>(hex.size() / 2);
  std::vector<unsigned char> plain(length, 0);
  KeyedCipher(PasswordFileKey())->Decode(bytes.get(), plain.data(), length);
  // Protected text is the password followed by fewer than 8 zero bytes and nothing else; a clear
  // password that only looks like the form fails this and is kept as it stands.
  std::size_t end = 0;
  while (end < plain.size() && plain[end] != 0) ++end;
  // With 16 decrypted bytes, a first zero at 10 leaves a tail of 6 and passes if that tail is all
  // zero; a first zero at 5 leaves 11 and fails, since padding never fills a whole block.
  const bool wellFormed = end > 0 && plain.size() - end < 8 &&
                          std::all_of(plain.begin() + static_cast<std::ptrdiff_t>(end), plain.end(),
                                      [](unsigned char b) { return b == 0; });
  std::string text(reinterpret_cast<const char*>(plain.data()), end);
  std::fill(plain.begin(), plain.end(), 0);
  const std::wstring password = Utf8ToWide(text);
  if (!wellFormed || WideToUtf8(password) != text) return value;  // not UTF-8: not ours
  return password;
}

}  // namespace vellamora

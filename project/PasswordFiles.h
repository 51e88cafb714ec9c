#pragma once
// The project's password files (password.ps, passwordPOP3.ps) and the
// protected form of the crypto service's access key ("spkey").
//
// A password file is the password's bytes in the ANSI code page, zero-padded
// to a multiple of 8 and encrypted with Blowfish (ECB) under the key setting
// "PasswordFileKey"; no header, no length. The access key is encrypted the same
// way under "ApiKeyCipherKey" and kept as upper-case hexadecimal text. Both
// keys are settings (HKEY_CURRENT_USER "Software\Vellamora") whose defaults
// are the keys every earlier file was written with; files written under one
// key read back only under that key. This keeps the secrets from a casual
// look, nothing more: the files are also written readable by their owner only.
#include <string>

namespace vellamora {

// The key bytes (ANSI); never logged or shown.
std::string PasswordFileKey();
std::string ApiKeyCipherKey();

// Writes the password's file, replacing an existing one, with mode 0600. An
// empty password removes the file, so an emptied password does not come back.
// 1 when done; 0, without a box, when the file cannot be written or removed.
int WritePasswordFile(const std::wstring& path, const std::wstring& password);
// Reads the password from its file: 1 when read. A missing file gives 0 and
// leaves the password as it is; so does an unreadable one, after an error box.
int ReadPasswordFile(const std::wstring& path, std::wstring& password);

// The access key in its protected form (hexadecimal text); empty for an empty key.
std::wstring EncryptApiKey(const std::wstring& key);
// The access key back from its protected form.
std::wstring DecryptApiKey(const std::wstring& protectedText);

// The database password of db.xml in its protected form: "blowfish:" and the
// upper-case hexadecimal text of its UTF-8 bytes, zero-padded to a multiple
// of 8 and encrypted under the "PasswordFileKey" setting. Empty stays empty.
std::wstring ProtectDbPassword(const std::wstring& password);
// The password back from db.xml. A value that is not exactly that form (a
// file written with the password in clear) is the password itself.
std::wstring RevealDbPassword(const std::wstring& value);

}  // namespace vellamora

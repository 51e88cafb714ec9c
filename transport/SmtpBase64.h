#pragma once
// The Base64 coder of the SMTP client (RFC 4648, standard alphabet, "="
// filling, no line breaks), for attachments and login exchanges.
#include <cstddef>
#include <string>
#include <string_view>

std::string Base64EncodeBytes(const void* bytes, std::size_t count);
// The same, appended to the text.
void AppendBase64(std::string& text, const void* bytes, std::size_t count);
// Decodes from the start while the characters are Base64 characters; stops
// at "=" or at any other character (a CR ends a challenge line), and keeps
// the bytes of an unpadded last group. (DecodeBase64 reads on past line
// breaks, counts stray characters as zero bits and drops an unpadded last
// group, which suits message bodies, not one reply line.)
std::string Base64DecodeText(std::string_view text);
bool IsBase64Char(char c);

#pragma once
// The Base64 file commands: a whole file to one line of Base64 text, and a
// Base64 text file (wrapped or not) back to its bytes.
#include <filesystem>
#include <string>

namespace vellamora {

enum class Base64FileResult { Done, SourceUnreadable, TargetUnwritable, NotBase64 };

// Writes the Base64 text of the source's bytes (an empty file gives an empty text).
Base64FileResult EncodeFileToBase64(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes the bytes of the source's Base64 text. Line breaks, blanks and tabs
// are passed over; any other character outside the alphabet, or "=" other
// than at the end, makes it no Base64 text, and nothing is written.
Base64FileResult DecodeFileFromBase64(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vellamora

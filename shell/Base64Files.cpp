/*
 * Converts whole files to and from Base64 text, holding each file in memory. Both directions read
 * the source to its end before the target is opened, so a source that cannot be read, or a text
 * that fails the check, leaves an existing target untouched. Decoding checks the text first and
 * only then hands it to the decoder.
 */
#include "shell/Base64Files.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/Base64.h"

namespace vellamora {
namespace {

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::filesystem::path& path, const char* bytes, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes, static_cast<std::streamsize>(size));
  // Closing flushes the buffered bytes, so a failure that shows only then, such as a full disk,
  // still reaches the state tested next. A file that did not open fails here too.
  out.close();
  return static_cast<bool>(out);
}

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool IsSkipped(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// The text holds only the alphabet, skipped characters and at most two "=" at its end.
bool IsBase64Text(const std::string& text) {
  // Counts leave out the skipped characters, so wrapped text passes. Padding may be missing
  // altogether: "TWE" has 3 digits and passes, as does "TWE=" with 3 + 1 = 4. Five digits fail,
  // since 5 % 4 = 1 and a lone digit's six bits make no byte.
  std::size_t padding = 0, digits = 0;
  for (char c : text) {
    if (IsSkipped(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0 || !IsAlphabet(c)) return false;
    ++digits;
  }
  return padding <= 2 && digits % 4 != 1 && (padding == 0 || (digits + padding) % 4 == 0);
}

}  // namespace

Base64FileResult EncodeFileToBase64(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::string bytes;
  if (!ReadFile(source, bytes)) return Base64FileResult::SourceUnreadable;
  std::wstring encoded;
  EncodeBase64(bytes.data(), static_cast<std::int32_t>(bytes.size()), encoded);
  const std::string text(encoded.begin(), encoded.end());  // the alphabet is ASCII
  return WriteFile(target, text.data(), text.size()) ? Base64FileResult::Done : Base64FileResult::TargetUnwritable;
}

Base64FileResult DecodeFileFromBase64(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::string text;
  if (!ReadFile(source, text)) return Base64FileResult::SourceUnreadable;
  if (!IsBase64Text(text)) return Base64FileResult::NotBase64;
  const std::wstring wide(text.begin(), text.end());
  // The count still includes line breaks and padding, so the decoder's return value, not the
  // buffer's size, decides how much is written.
  const auto count = static_cast<std::int32_t>(wide.size());
  std::vector<char> bytes(static_cast<std::size_t>(Base64DecodedSize(count)) + 4);
  const std::int32_t written = DecodeBase64(wide, count, bytes.data());
  return WriteFile(target, bytes.data(), static_cast<std::size_t>(written)) ? Base64FileResult::Done
                                                                            : Base64FileResult::TargetUnwritable;
}

}  // namespace vellamora

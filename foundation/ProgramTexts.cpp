/*
 * Picks each text from the table given to SetProgramTexts or, where that entry is empty, from the
 * built-in English words, then fills its marks. One mutex guards the given table; GetProgramText
 * copies the entry under it and does the filling after letting go.
 */
#include "foundation/ProgramTexts.h"

#include <array>
#include <mutex>

#include "foundation/LanguageText.h"

namespace vellamora {
namespace {

constexpr std::size_t kTextCount = static_cast<std::size_t>(ProgramText::kCount);

// Indexed by ProgramText, so the order must match the enum. An entry left out would still compile,
// as a null pointer at the end.
const std::array<const wchar_t*, kTextCount> kOwnWords = {
    L"Error Opening file",
    L"The table cannot be written as text: the value \"%1\" has characters the program's code page does not hold",
    L"The table cannot be written to the workbook %1: %2",
    L"The page cannot be downloaded: %1",
    L"Memory error",
    L"Register error",
    L"The settings could not be written.",
    L"Vellamora Error",
    L"%1 already exists.\nDo you want to replace it?",
    L"Error",
    L"The table %1 holds more than %2 MB of text, more than the table file of a project keeps: nothing was read.",
    L"There is not enough memory to read %1: nothing was read.",
    L"The file %1 holds NUL bytes and starts with no byte-order mark, so it is not read as text: nothing was read. "
    L"Text in UTF-16 or UTF-32 is read with its mark; save the file as UTF-8, or as Unicode text with the mark.",
    L"The received message cannot be written to %1: %2.",
    L"The file %1 cannot be written: %2.",
    L"The data source \"%1\" cannot be opened, and nothing was read from it:\n%2",
};

std::mutex g_mutex;
std::array<std::wstring, kTextCount> g_texts;

}  // namespace

std::wstring GetProgramText(ProgramText text, const std::vector<std::wstring>& values) {
  const auto index = static_cast<std::size_t>(text);
  // A negative enum value turns into a huge index, so this one test covers both ends.
  if (index >= kTextCount) return {};
  std::wstring words;
  {
    std::lock_guard lock(g_mutex);
    words = g_texts[index];
  }
  return FillLanguageText(words.empty() ? std::wstring(kOwnWords[index]) : words, values);
}

void SetProgramTexts(const std::vector<std::wstring>& texts) {
  std::lock_guard lock(g_mutex);
  // Replaces the whole table: a shorter list clears the remaining texts, and extra entries are
  // ignored.
  for (std::size_t i = 0; i < kTextCount; ++i) g_texts[i] = i < texts.size() ? texts[i] : std::wstring();
}

}  // namespace vellamora

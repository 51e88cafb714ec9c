/*
 * Builds the error text shown to the user from section texts found by position, falling back to
 * English or the system's words where a text is missing. ErrorText starts with TextOfCode, adds
 * the detail and, for a nonzero system error, a last line with its reason. The positions follow
 * from ECSmtp::CodesWithText and KnownSystemErrors, so changing either list shifts what the
 * language files must hold.
 */
#include "transport/SmtpErrorTexts.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "foundation/LanguageText.h"

#include "foundation/CodePages.h"
#include "platform/CodePageConversion.h"
#include "platform/SocketWait.h"
#include "transport/ECSmtp.h"

namespace {

// Details hold the server's reply and the client's notes in the ANSI code page.
std::wstring FromAnsi(const std::string& text) {
  std::wstring wide;
  vellamora::CodePageToWide(text, GetAnsiCodePage(), wide);
  return wide;
}

}  // namespace

SmtpErrorTexts::SmtpErrorTexts(std::vector<std::wstring> sectionTexts) : sectionTexts_(std::move(sectionTexts)) {}

const SmtpErrorTexts& SmtpErrorTexts::ClientTexts() {
  // Built on the first call and kept until the program ends, so the reference stays good; with no
  // section texts, each lookup falls back.
  static const SmtpErrorTexts texts;
  return texts;
}

std::wstring SmtpErrorTexts::TextOfCode(int errorCode) const {
  const std::vector<int>& codes = ECSmtp::CodesWithText();
  const auto found = std::find(codes.begin(), codes.end(), errorCode);
  const auto index = static_cast<std::size_t>(found - codes.begin());
  // The index is checked as well, since a section may hold fewer texts than there are codes.
  if (found != codes.end() && index < sectionTexts_.size() && !sectionTexts_[index].empty()) {
    return sectionTexts_[index];
  }
  return FromAnsi(ECSmtp::TextOfCode(errorCode));
}

const std::vector<int>& SmtpErrorTexts::KnownSystemErrors() {
  static const std::vector<int> numbers{ECONNREFUSED, ETIMEDOUT,    ECONNRESET, EHOSTUNREACH,  ENETUNREACH,
                                        EPIPE,        ECONNABORTED, ENETDOWN,   EADDRNOTAVAIL, EHOSTDOWN};
  return numbers;
}

std::size_t SmtpErrorTexts::SectionSize() { return ECSmtp::CodesWithText().size() + 1 + KnownSystemErrors().size(); }

std::wstring SmtpErrorTexts::ErrorText(const ECSmtp& error) const {
  std::wstring text = TextOfCode(error.GetErrorCode()) + L"\r\n" +
                      (error.ShownDetail() ? *error.ShownDetail() : FromAnsi(error.GetDetail()));
  const int number = error.GetSystemError();
  if (number == 0) return text;
  // A position past the end reads as empty, so a short section and an empty value take the same
  // fallback below.
  const auto section = [this](std::size_t index) {
    return index < sectionTexts_.size() ? sectionTexts_[index] : std::wstring();
  };
  // With N codes, the system-error line is at N and the reasons start at N + 1: ECONNRESET, third
  // in the list, is at N + 3.
  const std::size_t lineIndex = ECSmtp::CodesWithText().size();
  const std::vector<int>& known = KnownSystemErrors();
  const auto found = std::find(known.begin(), known.end(), number);
  std::wstring reason =
      found != known.end() ? section(lineIndex + 1 + static_cast<std::size_t>(found - known.begin())) : std::wstring();
  if (reason.empty()) reason = FromAnsi(vellamora::SystemErrorText(number));
  const std::wstring line = section(lineIndex);
  text += L"\r\n" + (line.empty() ? L"System error: " + reason : vellamora::FillLanguageText(line, {reason}));
  return text;
}

#include "transport/SmtpErrorTexts.h"

#include <algorithm>
#include <utility>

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
  static const SmtpErrorTexts texts;
  return texts;
}

std::wstring SmtpErrorTexts::TextOfCode(int errorCode) const {
  const std::vector<int>& codes = ECSmtp::CodesWithText();
  const auto found = std::find(codes.begin(), codes.end(), errorCode);
  const auto index = static_cast<std::size_t>(found - codes.begin());
  if (found != codes.end() && index < sectionTexts_.size() && !sectionTexts_[index].empty()) {
    return sectionTexts_[index];
  }
  return FromAnsi(ECSmtp::TextOfCode(errorCode));
}

std::wstring SmtpErrorTexts::ErrorText(const ECSmtp& error) const {
  std::wstring text = TextOfCode(error.GetErrorCode()) + L"\r\n" +
                     (error.ShownDetail() ? *error.ShownDetail() : FromAnsi(error.GetDetail()));
  if (error.GetSystemError() != 0) {
    text += L"\r\nSystem error: " + FromAnsi(vellamora::SystemErrorText(error.GetSystemError()));
  }
  return text;
}

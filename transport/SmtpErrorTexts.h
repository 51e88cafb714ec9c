#pragma once
// The SMTP client's errors as the user reads them: the text of each code in
// the interface language, from the language files' section "smtp_errors"
// (one text per code of ECSmtp::CodesWithText, in that order, then the line
// that carries the system's reason and the reasons of KnownSystemErrors),
// then the detail and the system's reason. A code the section has no text
// for keeps the client's own English text.
#include <string>
#include <vector>

class ECSmtp;

class SmtpErrorTexts {
 public:
  // The client's own texts only.
  SmtpErrorTexts() = default;
  // sectionTexts: the values of the section "smtp_errors", in order; an
  // empty value counts as missing.
  explicit SmtpErrorTexts(std::vector<std::wstring> sectionTexts);

  std::wstring TextOfCode(int errorCode) const;
  // The code's text, CR LF and the detail; then CR LF and the system-error
  // line with the system's reason when the error carries a system error number.
  std::wstring ErrorText(const ECSmtp& error) const;

  // The system error numbers whose reasons the section words, in its order
  // after the system-error line; any other number keeps the system's words.
  static const std::vector<int>& KnownSystemErrors();
  // How many values of the section the texts use.
  static std::size_t SectionSize();

  // The texts that hold no language file: the client's own.
  static const SmtpErrorTexts& ClientTexts();

 private:
  std::vector<std::wstring> sectionTexts_;
};

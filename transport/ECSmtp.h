#pragma once
// The one error the SMTP client raises: a code with its fixed text, a detail
// (usually the server's reply) and the system error number behind it.
#include <string>
#include <vector>

class ECSmtp {
 public:
  ECSmtp(int errorCode, std::string detail = {}, int systemError = 0);

  int GetErrorCode() const { return errorCode_; }
  const std::string& GetDetail() const { return detail_; }
  int GetSystemError() const { return systemError_; }
  void SetSystemError(int number) { systemError_ = number; }

  // The code's text, CR LF and the detail; then CR LF, "System error: " and
  // the system's message when a system error number is set.
  std::string ErrorText() const;

  // The fixed text of a code; "Unknown error; error: " for codes without one.
  static const char* TextOfCode(int errorCode);
  // Every code that has a text, in the order in which the language files'
  // section "smtp_errors" gives their texts in the interface language.
  static const std::vector<int>& CodesWithText();

 private:
  std::string detail_;
  int systemError_ = 0;
  int errorCode_ = 0;
};

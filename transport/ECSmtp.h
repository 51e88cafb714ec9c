#pragma once
// The one error the SMTP client raises: a code with its fixed text, a detail
// (usually the server's reply) and the system error number behind it. When a
// server's reply raised it, the reply's own code and enhanced status go with
// it, so a caller can tell a refusal for now (4xx) from one for good (5xx)
// whatever the program's code says.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class ECSmtp : public std::runtime_error {
 public:
  ECSmtp(int errorCode, std::string detail = {}, int systemError = 0);

  int GetErrorCode() const { return errorCode_; }
  const std::string& GetDetail() const { return detail_; }
  int GetSystemError() const { return systemError_; }
  void SetSystemError(int number);

  // The reply that raised the error: its three-digit code (0 when no reply
  // did) and its enhanced status code ("5.1.1"; empty when it gave none).
  void SetServerReply(int replyCode, std::string enhancedStatus);
  int GetReplyCode() const { return replyCode_; }
  const std::string& GetEnhancedStatus() const { return enhancedStatus_; }
  bool IsTemporaryRefusal() const { return replyCode_ / 100 == 4; }
  bool IsPermanentRefusal() const { return replyCode_ / 100 == 5; }

  // A detail that names something of the user's, a file's path: the user's
  // texts show it as written, where GetDetail has only its ANSI form.
  void SetShownDetail(std::wstring detail) { shownDetail_ = std::move(detail); }
  const std::optional<std::wstring>& ShownDetail() const { return shownDetail_; }

  // ErrorText() as it stands.
  const char* what() const noexcept override { return text_.c_str(); }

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
  int replyCode_ = 0;
  std::string enhancedStatus_;
  std::optional<std::wstring> shownDetail_;
  std::string text_;
};

// The enhanced status code ("class.subject.detail", each a number, the class
// 2, 4 or 5) that opens the text of a reply line after its three digits;
// empty when the line has none.
std::string EnhancedStatusOfReply(const std::string& replyLine);

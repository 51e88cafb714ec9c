/*
 * Decides how the send loop goes on after a client error. Both handlers build a failure line, put
 * it into the shared JobReport, then combine the error code, IgnoreSendError and the running
 * failure count into an outcome. Before the loop may continue, RestoreConnection has to succeed;
 * otherwise the outcome is EndJob. Rows that fail without a client error take a shorter path that
 * records, shows and logs them without touching the count or the connection.
 */
#include "transport/SendErrorRecovery.h"

#include <algorithm>

#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/AnsiText.h"
#include "foundation/LangWindow.h"
#include "foundation/OptionsData.h"
#include "transport/CSmtp.h"
#include "transport/JobReport.h"
#include "transport/SmtpErrorTexts.h"
#include "transport/WindowPort.h"
#include "transport/JobLogs.h"
#include "transport/MailJobTexts.h"

namespace {

constexpr int kQuestionText = 142;
constexpr int kQuestionCaption = 143;
constexpr int kTlsFailure = 414;
// Milliseconds slept under IgnoreSendError; a path that takes both waits 1700 in all.
constexpr std::uint32_t kFirstPause = 200;
constexpr std::uint32_t kSecondPause = 1500;

}  // namespace

bool IsAddressRefusal(int errorCode) {
  // 421 and 418 are what the client raises for the replies 550 and 452/552;
  // the reply codes themselves stay in the list as they always were.
  static constexpr int kCodes[] = {309, 418, 419, 421, 512, 513, 523, 550, 552, 553, 554};
  return std::find(std::begin(kCodes), std::end(kCodes), errorCode) != std::end(kCodes);
}

bool IsConnectionLoss(int errorCode) {
  static constexpr int kCodes[] = {102, 103, 109, 400, 402, kTlsFailure};
  return std::find(std::begin(kCodes), std::end(kCodes), errorCode) != std::end(kCodes);
}

void SmtpConnectArguments::ConnectClient(CSmtp& client) const {
  client.Connect(server.c_str(), port, securityMode, authenticate, login.c_str(), password.c_str());
}

// The connection is held by reference because SendJob creates this object before ConnectFirst
// fills in the server and login; a copy taken here would reconnect with empty values.
SendErrorRecovery::SendErrorRecovery(CSmtp& client, JobReport& report, const OptionsData& options,
                                     const LangWindow& mainTexts, const SmtpConnectArguments& connection,
                                     vellamora::WindowPort* window, const SmtpErrorTexts& errorTexts)
    : client_(client),
      report_(report),
      options_(options),
      mainTexts_(mainTexts),
      connection_(connection),
      window_(window),
      errorTexts_(errorTexts) {}

const SmtpErrorTexts& SendErrorRecovery::DefaultErrorTexts() { return SmtpErrorTexts::ClientTexts(); }

SendErrorOutcome SendErrorRecovery::OnRsetFailed(const ECSmtp& error, const std::wstring& addressCell) {
  const int code = error.GetErrorCode();
  const std::wstring line = FailureLine(error, L", command RSET", addressCell);
  RecordFailure(line, addressCell);
  WriteLogs();
  if (options_.IgnoreSendError) {
    Pause(kFirstPause);
    // The connection may still be gone; the next row must not fail for it.
    if (IsAddressRefusal(code))
      return RestoreConnection(IsConnectionLoss(code)) ? SendErrorOutcome::SkipRow : SendErrorOutcome::EndJob;
    Pause(kSecondPause);
  }
  ++failureCount_;
  ShowLine(line);
  if (AskToStop()) return SendErrorOutcome::StopJob;
  // When the row is then sent after all, TransferRow takes its entry off the failed list, but
  // failureCount_ keeps counting it.
  return RestoreConnection(IsConnectionLoss(code)) ? SendErrorOutcome::ContinueWithRow : SendErrorOutcome::EndJob;
}

SendErrorOutcome SendErrorRecovery::OnSendFailed(const ECSmtp& error, const std::wstring& addressCell) {
  const int code = error.GetErrorCode();
  const std::wstring line = FailureLine(error, L"", addressCell);
  RecordFailure(line, addressCell);
  ++failureCount_;
  ShowLine(line);
  if (options_.IgnoreSendError) {
    Pause(kFirstPause);
    // The TLS failure is no address refusal, yet it skips the row too; being in the loss list, it
    // reconnects without a probe.
    if (IsAddressRefusal(code) || code == kTlsFailure) {
      if (code == kTlsFailure) Pause(kSecondPause);
      // The client closes its connection after a failed message; the next row needs one.
      return RestoreConnection(IsConnectionLoss(code)) ? SendErrorOutcome::SkipRow : SendErrorOutcome::EndJob;
    }
    Pause(kSecondPause);
  }
  WriteLogs();
  if (AskToStop()) return SendErrorOutcome::StopJob;
  return RestoreConnection(IsConnectionLoss(code)) ? SendErrorOutcome::FinishRow : SendErrorOutcome::EndJob;
}

void SendErrorRecovery::RecordUnusableAddress(const std::wstring& piece) {
  RecordRowFailure(errorTexts_.TextOfCode(209) + L"\r\nEMail: " + piece, piece);
}

void SendErrorRecovery::RecordRowFailure(const std::wstring& line, const std::wstring& addressCell) {
  RecordFailure(line, addressCell);
  ShowLine(line);
  WriteLogs();
}

std::wstring SendErrorRecovery::FailureLine(const ECSmtp& error, const wchar_t* command,
                                            const std::wstring& addressCell) const {
  return errorTexts_.ErrorText(error) + command + L"\r\nEMail: " + addressCell;
}

void SendErrorRecovery::RecordFailure(const std::wstring& line, const std::wstring& addressCell) {
  // The cell is converted just as TransferRow converts it for the done list, since that method
  // finds the entry to remove by comparing the two texts.
  report_.AddFailure(vellamora::WideToAnsiText(addressCell), line);
  report_.lastError = line;
}

void SendErrorRecovery::ShowLine(const std::wstring& line) {
  if (!options_.ViewPanel) {
    vellamora::GetNotifier().ShowMessage(line, L"Failed to send the SMTP message", vellamora::kIconWarning);
  } else if (!options_.ViewOnlyGlobInfo && window_) {
    window_->AddReportLine(vellamora::ReplaceEvery(line, L"\r\n", L"; "));
  }
}

void SendErrorRecovery::WriteLogs() {
  if (options_.UseSendCheckHistoryLog) WriteJobLogs(true, report_, options_);
}

void SendErrorRecovery::Pause(std::uint32_t milliseconds) { vellamora::GetClock().SleepMilliseconds(milliseconds); }

bool SendErrorRecovery::AskToStop() {
  // The first two counted failures pass without a question. The third asks with %1 replaced by 3,
  // and so does each later one, as the count is not reset.
  if (options_.IgnoreSendError || failureCount_ <= 2) return false;
  const std::wstring question =
      vellamora::ReplaceEvery(mainTexts_.GetLangText(kQuestionText), L"%1", std::to_wstring(failureCount_));
  const int answer = vellamora::GetNotifier().ShowMessage(question, mainTexts_.GetLangText(kQuestionCaption),
                                                          vellamora::kIconError | vellamora::kBoxYesNo);
  return answer == vellamora::kAnswerYes;
}

bool SendErrorRecovery::RestoreConnection(bool knownLost) {
  // A server that has hung up can leave a socket that still polls writable,
  // so an error that says the link is gone reconnects without asking the probe.
  if (!knownLost && client_.CheckConnection(1)) return true;
  try {
    connection_.ConnectClient(client_);
    return true;
  } catch (const ECSmtp& error) {
    const std::wstring line = errorTexts_.ErrorText(error);
    // This replaces the message's own error as the last error, so the report ends with the reason
    // the job stopped; the failed list stays as it is.
    report_.lastError = line;
    ShowLine(line);
    WriteLogs();
    return false;
  }
}

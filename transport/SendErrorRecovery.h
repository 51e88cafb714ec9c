#pragma once
// What the send loop does when the SMTP client raises an error at the RSET
// before a message or while sending it: record and show the failure, skip
// refused addresses by their code, ask the user whether to stop after
// repeated failures, and connect again when the connection is gone.
#include <cstdint>
#include <string>

#include "transport/ECSmtp.h"

class CSmtp;
class JobReport;
class SmtpErrorTexts;
class LangWindow;
class OptionsData;

namespace vellamora {
class WindowPort;
}

// The arguments of the job's connection, for the first connection and every reconnection.
struct SmtpConnectArguments {
  std::string server;  // ANSI
  std::uint16_t port = 0;
  int securityMode = 0;  // as the client numbers it
  std::uint8_t authenticate = 0;
  std::string login;
  std::string password;

  // CSmtp::Connect with these; raises ECSmtp as it does.
  void ConnectClient(CSmtp& client) const;
};

// How the loop goes on after a handled error.
enum class SendErrorOutcome {
  SkipRow,          // on to the next row at once, no progress step for this one
  ContinueWithRow,  // (RSET) build and send this row's message as if the RSET had passed
  FinishRow,        // (send) the rest of the row: progress, report line, clearing; not sent again
  // The two endings go through the job's end steps like any other ending;
  // the connection may be dead there, so their disconnection must not fail the job.
  StopJob,  // the user chose to stop: result 0
  EndJob,   // the connection could not be made again (the report's last error says why)
};

// Whether the code of a failure concerns one address only, so that the row is
// skipped at once under IgnoreSendError. Besides the client's codes for a
// refused recipient and a failed transaction, the client's codes for the
// replies 550 and 452/552 count.
bool IsAddressRefusal(int errorCode);

// Whether the code says the connection itself is gone (closed by the server,
// a failed send or receive, a silent server, a broken TLS layer).
bool IsConnectionLoss(int errorCode);

class SendErrorRecovery {
 public:
  // mainTexts: the texts of the main window's section (the question 142 and
  // its caption 143). window gets the failure lines when the report panel
  // shows them (none when null). errorTexts word the client's errors (by
  // default the client's own English texts). Everything is referenced, not
  // copied, and must outlive this object.
  SendErrorRecovery(CSmtp& client, JobReport& report, const OptionsData& options, const LangWindow& mainTexts,
                    const SmtpConnectArguments& connection, vellamora::WindowPort* window,
                    const SmtpErrorTexts& errorTexts = DefaultErrorTexts());

  // CSmtp::SendRset raised: SkipRow, ContinueWithRow, StopJob or EndJob.
  SendErrorOutcome OnRsetFailed(const ECSmtp& error, const std::wstring& addressCell);
  // CSmtp::Send raised: SkipRow, FinishRow, StopJob or EndJob.
  SendErrorOutcome OnSendFailed(const ECSmtp& error, const std::wstring& addressCell);
  // A piece of a cell with several addresses that is no address: it fails on
  // its own (failed list, last error, shown), and the cell's other addresses
  // are still sent. Not counted toward the question.
  void RecordUnusableAddress(const std::wstring& piece);
  // A row whose message cannot be made fails on its own, with the line that
  // says why (failed list, last error, shown, logs); the job goes on with
  // the next row. Not counted toward the question.
  void RecordRowFailure(const std::wstring& line, const std::wstring& addressCell);

  // Shows a failure line as the options say: a warning box without the
  // report panel, a report line with it (unless only summaries are shown).
  void ShowLine(const std::wstring& line);

  // Handled failures of this job; never reset.
  int FailureCount() const { return failureCount_; }

 private:
  std::wstring FailureLine(const ECSmtp& error, const wchar_t* command, const std::wstring& addressCell) const;
  void RecordFailure(const std::wstring& line, const std::wstring& addressCell);
  void WriteLogs();
  void Pause(std::uint32_t milliseconds);
  // True when the user answers that the job should stop.
  bool AskToStop();
  // Connects again when the connection is gone; false (the error recorded and
  // shown) when that fails.
  bool RestoreConnection(bool knownLost);

  CSmtp& client_;
  JobReport& report_;
  const OptionsData& options_;
  const LangWindow& mainTexts_;
  static const SmtpErrorTexts& DefaultErrorTexts();

  const SmtpConnectArguments& connection_;
  vellamora::WindowPort* window_;
  const SmtpErrorTexts& errorTexts_;
  int failureCount_ = 0;
};

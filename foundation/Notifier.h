#pragma once
// Message boxes, asked for by any thread. The interface shows them on its own
// thread and hands the answer back; tests answer with a recorder.
#include <string>

namespace vellamora {

// Button sets and icons keep the numbers of the classic message-box flags so
// that a flag word from the program's tables can be passed as it stands.
enum MessageBoxFlags : unsigned {
  kBoxOk = 0x0,
  kBoxOkCancel = 0x1,
  kBoxAbortRetryIgnore = 0x2,
  kBoxYesNoCancel = 0x3,
  kBoxYesNo = 0x4,
  kBoxRetryCancel = 0x5,
  kBoxButtonMask = 0xF,
  kIconError = 0x10,
  kIconQuestion = 0x20,
  kIconWarning = 0x30,
  kIconInformation = 0x40,
  kIconMask = 0xF0,
  // The second button is the default one, which Enter presses: the safe
  // answer (No, Cancel) of a question whose Yes removes something.
  kDefaultButton2 = 0x100,
  kDefaultButtonMask = 0xF00,
};

// Answers, with the classic numbers (1 = OK, 2 = Cancel ... 7 = No).
enum MessageBoxAnswer : int {
  kAnswerNone = 0,
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a message box and waits for the answer. Safe from any thread.
  virtual int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) = 0;
};

// Answers every box with the first button's answer and shows nothing; used
// before the interface exists and by headless runs.
class SilentNotifier : public Notifier {
 public:
  int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
};

}  // namespace vellamora

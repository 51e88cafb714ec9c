#pragma once
// The modeless find dialog of the sending tab's message editor. It searches
// nothing itself: each press of Find posts a new request with the find text
// and the two check boxes as they stand to its parent (the main window),
// which searches and keeps the dialog's next search position.
#include <wx/dialog.h>
#include <wx/event.h>

#include <memory>

#include "foundation/LangWindow.h"
#include "shell/FindInMessage.h"

class CLanguageItem;

class FindRequestEvent : public wxCommandEvent {
 public:
  FindRequestEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
  wxEvent* Clone() const override { return new FindRequestEvent(*this); }
  void SetRequest(std::unique_ptr<vellamora::FindRequest> request) { request_ = std::move(request); }
  // The request, null for the close message; the receiver owns it from here on.
  std::unique_ptr<vellamora::FindRequest> TakeRequest() {
    if (!request_) return nullptr;
    return std::make_unique<vellamora::FindRequest>(std::move(*request_));
  }

 private:
  // Shared only between the copies the event queue makes of one event.
  std::shared_ptr<vellamora::FindRequest> request_;
};

// Find next (the program's message WM_APP + 1).
wxDECLARE_EVENT(EVT_FIND_NEXT, FindRequestEvent);
// Close (WM_APP + 2): the receiver destroys the dialog's window.
wxDECLARE_EVENT(EVT_FIND_CLOSE, FindRequestEvent);

class CFindDlg : public wxDialog, public LangWindow, private ControlTextTarget {
 public:
  static constexpr const char* kTemplate = "208";
  enum ControlId {
    kFindLabel = 1134,
    kFindText = 1135,
    kMatchCase = 1137,
    kWholeWord = 1139,
    kFindButton = wxID_OK,
    kCloseButton = wxID_CANCEL,
  };

  CFindDlg() = default;
  // Makes the window from its template with the parent that receives the requests.
  bool Create(wxWindow* parent, const CLanguageItem* language, const CLanguageItem* defaultLanguage);

  // Where the owner's next search starts; 0 after construction.
  std::int32_t nextSearchPosition = 0;

 private:
  void SetControlText(int controlId, const std::wstring& text) override;
  void OnBnClickedOk();
  void OnBnClickedCancel();
};

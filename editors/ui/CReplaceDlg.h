#pragma once
// The modeless find-and-replace dialog of the message editor. It searches
// nothing itself: each button packs the dialog's entries into a new
// ReplaceRequest and posts it to the parent window (the main window), which
// runs the search on the sending tab's editor (editors/TextSearch.h) and keeps
// the dialog's search position up to date.
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/event.h>

#include <memory>
#include <string>

#include "editors/TextSearch.h"
#include "foundation/LangWindow.h"

class CLanguageItem;

namespace vellamora {

// A request posted by the dialog; the receiver takes it over.
class ReplaceRequestEvent : public wxCommandEvent {
 public:
  ReplaceRequestEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
  wxEvent* Clone() const override { return new ReplaceRequestEvent(*this); }
  void SetRequest(std::unique_ptr<ReplaceRequest> request) { request_ = std::move(request); }
  // The request, null for the close message; the receiver owns it from here on.
  std::unique_ptr<ReplaceRequest> TakeRequest() {
    if (!request_) return nullptr;
    return std::make_unique<ReplaceRequest>(std::move(*request_));
  }
  const ReplaceRequest* Request() const { return request_.get(); }

 private:
  // Shared only between the copies the event queue makes of one event.
  std::shared_ptr<ReplaceRequest> request_;
};

// Find next (the program's message WM_APP + 3).
wxDECLARE_EVENT(EVT_REPLACE_FIND_NEXT, ReplaceRequestEvent);
// Replace, or replace all when the request says so (WM_APP + 4).
wxDECLARE_EVENT(EVT_REPLACE_REPLACE, ReplaceRequestEvent);
// Close the dialog (WM_APP + 5): the receiver destroys the dialog's window.
wxDECLARE_EVENT(EVT_REPLACE_CLOSE, ReplaceRequestEvent);

// Its texts come from the language section "replace" (caption, texts 0 to 4
// and 9 to 13) and the shared button list (Close: entry 1).
class CReplaceDlg : public wxDialog, public LangWindow, private ControlTextTarget {
 public:
  static constexpr const char* kTemplate = "209";
  enum ControlId {
    kFindLabel = 1134,
    kFindText = 1135,
    kReplaceLabel = 1138,
    kReplaceText = 1139,
    kFindNextButton = wxID_OK,
    kReplaceButton = 4,
    kReplaceAllButton = 3,
    kScopeLabel = 1140,
    kScopeList = 1003,
    kMatchCase = 1137,
    kWholeWord = 1141,
    kCloseButton = wxID_CANCEL,
  };

  CReplaceDlg() = default;
  // Creates the window from its template with the parent that receives the
  // requests, in the interface language (and the default one behind it).
  bool Create(wxWindow* parent, const CLanguageItem* language, const CLanguageItem* defaultLanguage);

  // Where the main window's next search starts, and what it keeps between requests.
  ReplaceSession& Session() { return session_; }
  int NextSearchOffset() const { return session_.nextSearchOffset; }
  void SetNextSearchOffset(int offset) { session_.nextSearchOffset = offset; }

 private:
  void ApplyTexts(const CLanguageItem* language, const CLanguageItem* defaultLanguage);
  void SetControlText(int controlId, const std::wstring& text) override;
  void PostRequest(wxEventType type, bool replaceAll);
  void PostClose();

  ReplaceSession session_;
  wxChoice* scopeList_ = nullptr;
};

}  // namespace vellamora

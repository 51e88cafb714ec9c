#pragma once
// The editor control's window: paints the editor's text with line numbers,
// syntax colours, the selection and a caret, drives its two scroll bars and
// the word-completion list, and passes keys, characters and the mouse to the
// editor (editors/ScrivletEditor), which holds all the editing logic.
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/ScrivletEditor.h"
#include "editors/ui/WxTextMeasurer.h"

namespace vellamora {

class CScrivletWnd : public wxWindow, protected EditorView {
 public:
  using ModelFactory = std::function<std::unique_ptr<ScrivletEditor>(TextMeasurer&)>;
  explicit CScrivletWnd(ModelFactory makeModel);
  ~CScrivletWnd() override;

  // A child window in the rectangle (parent's client coordinates) with this id.
  bool Create(wxWindow* parent, int id, const wxRect& rectangle);

  ScrivletEditor& Model() { return *model_; }

  // The operations the rest of the program calls.
  void SetText(const std::wstring& text) { model_->SetText(text); }
  std::wstring GetText() const { return model_->GetText(); }
  const wchar_t* GetBuffer() { return model_->GetBuffer(); }
  void RefreshLayout() { model_->RefreshLayout(); }
  void SetEditorLanguage(int language) { model_->SetEditorLanguage(language); }
  void SetExtraWordText(const std::wstring& words) { model_->SetExtraWordText(words); }
  void SetExtraKeywords(const std::wstring& words, int caseFlag) {
    model_->SetExtraKeywords(words, static_cast<std::int32_t>(words.size()), caseFlag);
  }
  int GetCaretLine() const { return model_->GetCaretLine(); }
  int GetCaretColumn() const { return model_->GetCaretColumn(); }
  int LineColumnToOffset(int line, int column) const { return model_->LineColumnToOffset(line, column); }
  void SetSelection(int start, int end) { model_->SetSelection(start, end); }
  void ReplaceSelection(const wchar_t* text) { model_->ReplaceSelection(text); }
  void DeleteSelection() { model_->DeleteSelection(); }
  void CopySelection() { model_->CopySelection(); }
  void Paste() { model_->Paste(); }

  // The font: a new one is measured and shown at once.
  virtual void SetEditorFont(const wxFont& font);
  virtual wxFont GetEditorFont() const { return measurer_.Font(); }

  wxListBox* CompletionList() const { return completionList_; }

 protected:
  // EditorView
  void Repaint(bool now) override;
  void PlaceCaret() override;
  void ScrollBarsChanged() override;
  void CompletionListChanged() override;
  void CaptureMouse(bool capture) override;
  void TakeFocus() override;

  virtual void OnKeyDown(wxKeyEvent& event);
  virtual void OnChar(wxKeyEvent& event);
  virtual void OnLeftDown(wxMouseEvent& event);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnScroll(wxScrollWinEvent& event);
  void OnFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void OnBlink(wxTimerEvent& event);
  void OnListChosen(wxCommandEvent& event);

  void PaintText(wxDC& dc);
  // The line's number, zero-padded in its filled cell, and the separator after it.
  void DrawLineNumber(wxDC& dc, std::int32_t line, std::int32_t y);
  // The line's characters in their colours, the selected ones white on black.
  void DrawHighlightedLine(wxDC& dc, std::int32_t line, std::int32_t y, std::int32_t selectionStart,
                           std::int32_t selectionEnd);
  void ApplySize();

  WxTextMeasurer measurer_;
  std::unique_ptr<ScrivletEditor> model_;
  wxTimer blink_;
  bool caretShown_ = false;
  bool sizing_ = false;
  bool settingBars_ = false;
  wxListBox* completionList_ = nullptr;
  std::wstring lineBuffer_;
  std::vector<TextStyle> styles_;
};

// The editor font the control starts with: Courier New at 10 points.
wxFont DefaultEditorFont();

}  // namespace vellamora

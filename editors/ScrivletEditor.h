#pragma once
// The program's own text editor without its window: the text with its line
// table, the caret and the selection by line and column, the editing
// operations, the keyboard and mouse state machine, the scroll positions and
// the word-completion list. The window (editors/ui/CScrivletWnd) shows it and
// feeds it its events; tests drive it directly with a fixed-width measurer.
//
// Positions: an offset counts characters from the start of the text (line
// ends included); a line and column count from 0 (a tab is one column); a
// point is in pixels of the text plane (x includes the line-number margin,
// y = line x line height). Client points are text points minus the scroll
// positions.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/EditorLayout.h"
#include "editors/EditorText.h"
#include "editors/SyntaxHighlighter.h"
#include "editors/TextMeasurer.h"

namespace vellamora {

struct EditorPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The keys the editor tells apart. Character: a key that types a character
// (its character is passed along); Other: any key that types nothing.
enum class EditorKey { Left, Right, Up, Down, Home, End, Shift, Control, Delete, Backspace, Character, Other };

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll };

struct ScrollBarState {
  std::int32_t position = 0;
  std::int32_t page = 0;
  std::int32_t maximum = 0;  // the size of what is scrolled
  bool shown = false;
  // The last position that still fills the page.
  std::int32_t MaxPosition() const { return maximum - page > 0 ? maximum - page : 0; }
};

// What the window does for the editor; every call may be ignored.
class EditorView {
 public:
  virtual ~EditorView() = default;
  // Something changed on screen; now: paint before returning.
  virtual void Repaint(bool now) {}
  // The caret moved or the scroll positions changed.
  virtual void PlaceCaret() {}
  virtual void ScrollBarsChanged() {}
  virtual void CompletionListChanged() {}
  virtual void CaptureMouse(bool capture) {}
  virtual void TakeFocus() {}
};

class ScrivletEditor {
 public:
  explicit ScrivletEditor(TextMeasurer& measurer);
  virtual ~ScrivletEditor() = default;
  ScrivletEditor(const ScrivletEditor&) = delete;
  ScrivletEditor& operator=(const ScrivletEditor&) = delete;

  void SetView(EditorView* view) { view_ = view ? view : &noView_; }
  // A new font: every width is measured again.
  void SetMeasurer(TextMeasurer& measurer);

  // ---- whole text ----
  // Replaces the text (an empty one becomes CR LF), clears the selection and
  // brings the caret inside the new text.
  virtual void SetText(std::wstring_view text);
  std::wstring GetText() const { return text_.GetText(); }
  void GetText(std::wstring& out) const { out = text_.GetText(); }
  // The whole text, zero-terminated, owned by the editor and valid until the next change.
  const wchar_t* GetBuffer();
  // Line table, scroll bars, caret in view, focus, redraw.
  void RefreshLayout();
  // The same, the keyboard left where it is: a search asked for from a
  // dialog leaves the keys with the dialog, so that Enter finds again and
  // never types over the match.
  void RefreshLayoutKeepingFocus();
  void RebuildLineTable();

  const EditorText& Text() const { return text_; }
  EditorLayout& Layout() { return layout_; }
  SyntaxHighlighter& Highlighter() { return highlighter_; }
  std::int32_t TextLength() const { return text_.Length(); }
  std::int32_t LineCount() const { return text_.LineCount(); }
  std::uint64_t Revision() const { return text_.Revision(); }

  // ---- positions ----
  std::int32_t LineColumnToOffset(std::int32_t line, std::int32_t column) const;
  std::int32_t OffsetToLineColumn(std::int32_t offset, std::int32_t& line, std::int32_t& column) const;
  std::int32_t GetCaretLine() const { return caretLine_; }
  std::int32_t GetCaretColumn() const { return caretColumn_; }
  std::int32_t CaretOffset() const { return LineColumnToOffset(caretLine_, caretColumn_); }
  void SetCaretLine(std::int32_t line);
  void SetCaretColumn(std::int32_t column);
  void SetCaretOffset(std::int32_t offset);

  // ---- selection (anchor first; -1 everywhere when there is none) ----
  void GetSelectionRange(std::int32_t& startLine, std::int32_t& startColumn, std::int32_t& endLine,
                         std::int32_t& endColumn) const;
  void SetSelectionRange(std::int32_t startLine, std::int32_t startColumn, std::int32_t endLine,
                         std::int32_t endColumn);
  void SetSelection(std::int32_t startOffset, std::int32_t endOffset);
  // The two ends in text order; both 0 without a selection.
  void GetSelectionOffsets(std::int32_t& start, std::int32_t& end) const;
  void NormaliseSelection();
  bool HasSelection() const;
  void ClearSelection();
  std::wstring SelectedText() const;

  // ---- editing ----
  void InsertText(std::wstring_view text, std::int32_t offset);
  void InsertAtCaret(std::wstring_view text, std::int32_t count);
  void DeleteSelection();
  void DeleteRange(std::int32_t startLine, std::int32_t startColumn, std::int32_t endLine, std::int32_t endColumn);
  // The selected characters become the text (null: removed). The caret and
  // the selection stay where they were, brought inside the text.
  void ReplaceSelection(const wchar_t* text);
  // Characters [start, end) become the text; every change of the text passes here.
  void ReplaceRange(std::int32_t start, std::int32_t end, std::wstring_view text);

  // ---- clipboard (through the program's clipboard) ----
  void CopySelection();
  void Paste();
  // The selection that the Shift key now held emptied comes back, so that
  // Shift+Delete cuts what was selected; true when it did. Anything pressed,
  // clicked or released after Shift forgets it.
  bool RestoreSelectionBeforeShift();
  static void CountLineBreaks(std::wstring_view text, std::int32_t& count, std::int32_t& tailLength);

  // ---- highlighting ----
  void SetEditorLanguage(std::int32_t language);
  void SetKeywords(std::wstring_view words, std::int32_t length, std::int32_t caseFlag);
  void SetConstants(std::wstring_view words, std::int32_t length, std::int32_t caseFlag);
  void SetExtraKeywords(std::wstring_view words, std::int32_t length, std::int32_t caseFlag);
  void SetExtraWordText(std::wstring text) { highlighter_.SetExtraWordText(std::move(text)); }
  void SetKeywordColour(std::uint32_t colour) { highlighter_.keywordColour = colour; }
  void SetConstantColour(std::uint32_t colour) { highlighter_.constantColour = colour; }
  void SetExtraWordColour(std::uint32_t colour) { highlighter_.extraWordColour = colour; }
  void SetCommentColour(std::uint32_t colour) { highlighter_.commentColour = colour; }
  void SetStringColour(std::uint32_t colour) { highlighter_.stringColour = colour; }
  // Highlighting state at the start of a line (computed from the last valid line on).
  LineState StateAtLine(std::int32_t line);

  // ---- measuring ----
  EditorPoint ColumnToPoint(std::int32_t line, std::int32_t column);
  std::int32_t ColumnFromX(std::int32_t line, std::int32_t x);
  std::int32_t LineFromPoint(EditorPoint point) const;
  std::int32_t CharIndexFromPoint(EditorPoint point);
  // Width (margin included) and height of a line.
  EditorPoint LineWidth(std::int32_t line);
  std::int32_t CellWidth() const { return layout_.CellWidth(); }
  std::int32_t LineHeight() const { return layout_.LineHeight(); }
  std::int32_t MarginWidth() const { return layout_.MarginWidth(); }

  // ---- input ----
  // Left, Right, Up, Down, Home and End.
  static bool IsCaretKey(EditorKey key);
  virtual void OnKeyDown(EditorKey key, wchar_t character = 0);
  virtual void OnKeyUp(EditorKey key);
  virtual void OnChar(wchar_t character);
  virtual void OnLButtonDown(EditorPoint client);
  void OnMouseMove(EditorPoint client);
  void OnLButtonUp(EditorPoint client);
  void OnLButtonDblClk(EditorPoint client);
  void OnRButtonDown(EditorPoint client);
  void OnMouseWheel(std::int32_t delta);
  void OnVScroll(ScrollCode code, std::int32_t trackPosition = 0);
  void OnHScroll(ScrollCode code, std::int32_t trackPosition = 0);
  void OnSetFocus();
  // The focus left: keys released elsewhere are not seen, so no key counts as held.
  void OnKillFocus();
  // The client area's new size and the room the system's scroll bars take.
  void OnSize(std::int32_t width, std::int32_t height, std::int32_t horizontalBarHeight = 0,
              std::int32_t verticalBarWidth = 0);
  bool ShiftHeld() const { return shiftHeld_; }
  bool ControlHeld() const { return controlHeld_; }

  // ---- caret and scrolling ----
  void UpdateCaret();
  void EnsureVisible(std::int32_t line, std::int32_t column);
  void ScrollLines(ScrollCode code, std::int32_t count);
  // The caret's point minus the scroll positions.
  EditorPoint CaretClientPoint();
  const ScrollBarState& HorizontalBar() const { return horizontal_; }
  const ScrollBarState& VerticalBar() const { return vertical_; }
  std::int32_t ClientWidth() const { return clientWidth_; }
  std::int32_t ClientHeight() const { return clientHeight_; }

  // ---- words and completion ----
  static bool IsWordChar(wchar_t c);
  void SelectWordAt(EditorPoint textPoint);
  void ShowCompletionList();
  void CloseCompletionList();
  bool CompletionListOpen() const { return completionOpen_; }
  const std::vector<std::wstring>& CompletionItems() const { return completionItems_; }
  std::int32_t CompletionSelection() const { return completionSelection_; }
  void SetCompletionSelection(std::int32_t index);
  // Where the list stands, in client coordinates: below the caret's line.
  EditorPoint CompletionListOrigin() const { return completionOrigin_; }

 protected:
  // Every change of the text, after it is made; removed and inserted are the
  // characters taken out and put in at offset.
  virtual void TextChanged(std::int32_t offset, std::wstring_view removed, std::wstring_view inserted) {}
  // Brackets one user action (a key, a character, a paste...): the changes
  // inside belong together. Nested brackets count as one.
  virtual void EditGroupEnded() {}
  class EditGroup {
   public:
    explicit EditGroup(ScrivletEditor& editor) : editor_(editor) { ++editor_.groupDepth_; }
    ~EditGroup() {
      if (--editor_.groupDepth_ == 0) editor_.EditGroupEnded();
    }
    EditGroup(const EditGroup&) = delete;
    EditGroup& operator=(const EditGroup&) = delete;

   private:
    ScrivletEditor& editor_;
  };
  EditorView& View() { return *view_; }
  // Keeps the caret and the selection inside the text after a change.
  void ClampPositions();

 private:
  struct LineColumn {
    std::int32_t line = 0;
    std::int32_t column = 0;
  };
  LineColumn PointToLineColumn(EditorPoint textPoint);
  void SetCaret(std::int32_t line, std::int32_t column);
  // With Shift held, the caret's new place becomes the selection's moving end.
  void ExtendSelectionToCaret();
  void AnchorAtCaretIfNone();
  // Caret and selection for a mouse press at a place.
  void PressAt(LineColumn at);
  void MoveCaretForKey(EditorKey key);
  void DeleteForward();
  void DeleteBackward();
  void InsertCharacter(std::wstring_view text);
  void SetScrollPosition(ScrollBarState& bar, std::int32_t position);
  // Moves a bar: a line or page step, or to the thumb's place in whole units.
  void Scroll(ScrollBarState& bar, ScrollCode code, std::int32_t step, std::int32_t trackPosition, std::int32_t unit);
  bool CompletionKey(EditorKey key);
  EditorPoint ToTextPlane(EditorPoint client) const;
  bool InsideSelection(LineColumn where) const;
  void PlaceCaretAndPaint();

  EditorText text_;
  EditorLayout layout_;
  SyntaxHighlighter highlighter_;
  EditorView noView_;
  EditorView* view_ = &noView_;

  std::int32_t selectionStartLine_ = -1;
  std::int32_t selectionEndLine_ = -1;
  std::int32_t selectionStartColumn_ = -1;
  std::int32_t selectionEndColumn_ = -1;
  bool shiftHeld_ = false;
  // Anchor line and column, end line and column of the selection Shift emptied; empty when none.
  std::optional<std::array<std::int32_t, 4>> selectionBeforeShift_;
  bool controlHeld_ = false;
  bool leftButtonDown_ = false;
  std::int32_t caretLine_ = 0;
  std::int32_t caretColumn_ = 0;

  std::int32_t clientWidth_ = 0;
  std::int32_t clientHeight_ = 0;
  std::int32_t systemHorizontalBar_ = 0;
  std::int32_t systemVerticalBar_ = 0;
  ScrollBarState horizontal_;
  ScrollBarState vertical_;

  bool completionOpen_ = false;
  std::vector<std::wstring> completionItems_;
  std::int32_t completionSelection_ = -1;
  EditorPoint completionOrigin_;

  std::wstring buffer_;
  std::uint64_t bufferRevision_ = ~std::uint64_t{0};
  std::int32_t groupDepth_ = 0;
};

}  // namespace vellamora

/*
 * Turns key, character, mouse and scroll events into changes of a text, a caret and a selection,
 * and tells the view what to redraw. Partial edits meet in ReplaceRange, which changes text_,
 * remeasures the inserted lines and reports the change through TextChanged, but leaves moving the
 * caret to its callers. After an edit RebuildLineTable has to run before UpdateCaret, because
 * scroll positions are clamped to the ranges it computes. For typed text OnKeyDown comes first and
 * settles whether the selection survives, then OnChar does the typing. The completion list relies
 * on that selection, since Enter replaces it with the chosen word.
 */
#include "editors/ScrivletEditor.h"

#include <algorithm>
#include <cwctype>

#include "editors/TextCase.h"
#include "foundation/Clipboard.h"

namespace vellamora {

namespace {

// The system clipboard of this platform speaks LF, CR LF or CR; the editor's
// lines end with CR LF.
std::wstring WithEditorLineEnds(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // A CR takes a directly following LF with it, so CR LF stays one line end instead of becoming
    // two. For example "a\nb\r\nc\r" becomes three lines that each end with CR LF.
    if (c == L'\r') {
      out += L"\r\n";
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (c == L'\n') {
      out += L"\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Words that differ in case alone compare as equal here, so a stable sort leaves them in the order
// they were added. A word that is the beginning of another sorts before it.
bool CaseInsensitiveLess(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return LowerCase(x) < LowerCase(y); });
}

}  // namespace

ScrivletEditor::ScrivletEditor(TextMeasurer& measurer) : layout_(text_, measurer) {}

// Another measurer can change every width and the line height, so the scroll ranges are computed
// again before the repaint.
void ScrivletEditor::SetMeasurer(TextMeasurer& measurer) {
  layout_.SetMeasurer(measurer);
  RebuildLineTable();
  View().Repaint(true);
}

// ---- whole text ----

void ScrivletEditor::SetText(std::wstring_view text) {
  // The order matters: the list's items belong to the old text, and the selection is dropped
  // before ClampPositions so that old coordinates are not fitted onto the new text. The caret
  // keeps its line and column as far as the new text reaches.
  CloseCompletionList();
  text_.SetText(text);
  ClearSelection();
  ClampPositions();
  RebuildLineTable();
  View().Repaint(true);
}

// The copy is made again when the text's revision differs from the one last copied, so repeated
// calls on an unchanged text cost nothing. The pointer belongs to buffer_ and must not be kept
// across an edit, because the next call refills that string.
const wchar_t* ScrivletEditor::GetBuffer() {
  if (bufferRevision_ != text_.Revision()) {
    buffer_ = text_.GetText();
    bufferRevision_ = text_.Revision();
  }
  return buffer_.c_str();
}

// Scroll ranges come first, since UpdateCaret may scroll and is limited by them. This variant also
// takes the keyboard focus; RefreshLayoutKeepingFocus does the same work without that.
void ScrivletEditor::RefreshLayout() {
  RebuildLineTable();
  UpdateCaret();
  View().TakeFocus();
  View().Repaint(false);
}

void ScrivletEditor::RefreshLayoutKeepingFocus() {
  RebuildLineTable();
  UpdateCaret();
  View().Repaint(false);
}

void ScrivletEditor::RebuildLineTable() {
  // The line table follows every edit; what is rebuilt here are the scroll bars.
  const std::int32_t cx = CellWidth();
  // The line height divides below and must not be zero when this runs.
  const std::int32_t cy = LineHeight();
  // Room for the caret after the widest line's last character.
  const std::int32_t widest = layout_.WidestLine() + cx;
  const std::int32_t height = LineCount() * cy;
  const std::int32_t horizontalBar = height <= clientHeight_ ? 0 : systemHorizontalBar_;
  const std::int32_t verticalBar = widest <= clientWidth_ ? 0 : systemVerticalBar_;

  horizontal_.maximum = widest;
  horizontal_.page = std::max<std::int32_t>(0, clientWidth_ - verticalBar);
  horizontal_.shown = widest >= clientWidth_;
  // Setting the position again, even unchanged, pulls the view back when the text has become
  // narrower, and puts a bar that is now hidden at 0.
  SetScrollPosition(horizontal_, horizontal_.shown ? horizontal_.position : 0);

  vertical_.maximum = height;
  // The page is cut down to whole lines: with 100 units of height, no bar and lines of 16, it is
  // 100 / 16 * 16 = 96.
  vertical_.page = std::max<std::int32_t>(0, ((clientHeight_ - horizontalBar) / cy) * cy);
  vertical_.shown = height >= clientHeight_;
  SetScrollPosition(vertical_, vertical_.shown ? vertical_.position : 0);
  View().ScrollBarsChanged();
}

void ScrivletEditor::SetScrollPosition(ScrollBarState& bar, std::int32_t position) {
  // A hidden bar has nothing to scroll.
  bar.position = bar.shown ? std::clamp(position, 0, bar.MaxPosition()) : 0;
}

// ---- positions ----

std::int32_t ScrivletEditor::LineColumnToOffset(std::int32_t line, std::int32_t column) const {
  // The line is clamped but the column is added as given, so a column past the line's length
  // yields an offset in the line end or beyond. Callers that need a position inside the line clamp
  // the column first.
  line = std::clamp(line, 0, LineCount() - 1);
  return text_.LineStart(line) + column;
}

// The inverse of LineColumnToOffset for an offset inside the text. The result is 1 whatever the
// offset, so it tells a caller nothing about success.
std::int32_t ScrivletEditor::OffsetToLineColumn(std::int32_t offset, std::int32_t& line, std::int32_t& column) const {
  line = text_.LineOfOffset(offset);
  column = offset - text_.LineStart(line);
  return 1;
}

// The line is settled first because the column's limit is the length of the new line. The largest
// column is the length itself, which puts the caret after the last character and before the line
// end.
void ScrivletEditor::SetCaret(std::int32_t line, std::int32_t column) {
  caretLine_ = std::clamp(line, 0, LineCount() - 1);
  caretColumn_ = std::clamp(column, 0, text_.LineLength(caretLine_));
}

void ScrivletEditor::SetCaretLine(std::int32_t line) { SetCaret(line, caretColumn_); }

void ScrivletEditor::SetCaretColumn(std::int32_t column) { SetCaret(caretLine_, column); }

// An offset that falls inside a line end is cut back to the end of that line's characters by
// SetCaret. The view's caret is placed, but nothing scrolls.
void ScrivletEditor::SetCaretOffset(std::int32_t offset) {
  std::int32_t line = 0;
  std::int32_t column = 0;
  OffsetToLineColumn(offset, line, column);
  SetCaret(line, column);
  View().PlaceCaret();
}

// ---- selection ----

void ScrivletEditor::GetSelectionRange(std::int32_t& startLine, std::int32_t& startColumn, std::int32_t& endLine,
                                       std::int32_t& endColumn) const {
  // These are the raw fields: the start is the anchor and the end is the moving side, so the end
  // may come before the start. With no selection all four are -1.
  startLine = selectionStartLine_;
  startColumn = selectionStartColumn_;
  endLine = selectionEndLine_;
  endColumn = selectionEndColumn_;
}

void ScrivletEditor::SetSelectionRange(std::int32_t startLine, std::int32_t startColumn, std::int32_t endLine,
                                       std::int32_t endColumn) {
  // A negative end line means the last line and a negative end column means the end of its line,
  // so 0, 0, -1, -1 selects the whole text. A negative start becomes 0 instead. The two ends are
  // not put in order.
  const std::int32_t lastLine = LineCount() - 1;
  selectionStartLine_ = std::clamp(startLine, 0, lastLine);
  selectionStartColumn_ = std::clamp(startColumn, 0, text_.LineLength(selectionStartLine_));
  selectionEndLine_ = endLine < 0 ? lastLine : std::min(endLine, lastLine);
  const std::int32_t endLength = text_.LineLength(selectionEndLine_);
  selectionEndColumn_ = endColumn < 0 ? endLength : std::min(endColumn, endLength);
}

void ScrivletEditor::SetSelection(std::int32_t startOffset, std::int32_t endOffset) {
  std::int32_t startLine = 0;
  std::int32_t startColumn = 0;
  std::int32_t endLine = 0;
  std::int32_t endColumn = 0;
  OffsetToLineColumn(startOffset, startLine, startColumn);
  OffsetToLineColumn(endOffset, endLine, endColumn);
  SetSelectionRange(startLine, startColumn, endLine, endColumn);
}

// An anchor alone does not count: after a press or a Shift key both ends are equal and valid, yet
// nothing is selected.
bool ScrivletEditor::HasSelection() const {
  return selectionStartLine_ >= 0 && selectionEndLine_ >= 0 &&
         (selectionStartLine_ != selectionEndLine_ || selectionStartColumn_ != selectionEndColumn_);
}

// All four fields at -1 mean that there is not even an anchor, which differs from an empty
// selection at the caret. AnchorAtCaretIfNone tells the two apart.
void ScrivletEditor::ClearSelection() {
  selectionStartLine_ = selectionEndLine_ = selectionStartColumn_ = selectionEndColumn_ = -1;
}

// Gives the range in text order whichever way it was selected, leaving the fields alone. Without
// an anchor both offsets are 0, which a caller cannot tell from an empty selection at the start of
// the text.
void ScrivletEditor::GetSelectionOffsets(std::int32_t& start, std::int32_t& end) const {
  if (selectionStartLine_ < 0 || selectionEndLine_ < 0) {
    start = end = 0;
    return;
  }
  const std::int32_t anchor = LineColumnToOffset(selectionStartLine_, selectionStartColumn_);
  const std::int32_t moving = LineColumnToOffset(selectionEndLine_, selectionEndColumn_);
  start = std::min(anchor, moving);
  end = std::max(anchor, moving);
}

// Swaps the fields themselves, so afterwards it is no longer known which end was the anchor. The
// columns travel with their lines; on a single line the columns alone are compared.
void ScrivletEditor::NormaliseSelection() {
  if (selectionEndLine_ < selectionStartLine_) {
    std::swap(selectionStartLine_, selectionEndLine_);
    std::swap(selectionStartColumn_, selectionEndColumn_);
  } else if (selectionEndLine_ == selectionStartLine_ && selectionEndColumn_ < selectionStartColumn_) {
    std::swap(selectionStartColumn_, selectionEndColumn_);
  }
}

std::wstring ScrivletEditor::SelectedText() const {
  if (!HasSelection()) return {};
  std::int32_t start = 0;
  std::int32_t end = 0;
  GetSelectionOffsets(start, end);
  return text_.GetRange(start, end);
}

void ScrivletEditor::ClampPositions() {
  SetCaret(caretLine_, caretColumn_);
  // The missing selection needs its own branch: passed to SetSelectionRange, four values of -1
  // would read as a request to select from the start to the end of the text.
  if (selectionStartLine_ >= 0 && selectionEndLine_ >= 0)
    SetSelectionRange(selectionStartLine_, selectionStartColumn_, selectionEndLine_, selectionEndColumn_);
  else
    ClearSelection();
}

// ---- editing ----

void ScrivletEditor::ReplaceRange(std::int32_t start, std::int32_t end, std::wstring_view text) {
  // The offsets may come in either order and may lie outside the text. The caret stays at its line
  // and column unless the text no longer reaches there, so callers that insert must move it
  // themselves.
  EditGroup group(*this);
  start = std::clamp(start, 0, TextLength());
  end = std::clamp(end, 0, TextLength());
  if (end < start) std::swap(start, end);
  // Replacing nothing with nothing stops here, so no change is reported for it.
  if (start == end && text.empty()) return;
  // The removed characters must be copied before Replace, as they are gone from text_ afterwards
  // and TextChanged needs them.
  const std::wstring removed = text_.GetRange(start, end);
  // Removing 3 of 10 characters and inserting 5 should give 12. Deleting all 10 should give 0, but
  // the text then holds CR LF with a length of 2, and that mismatch is what picks the other report
  // below.
  const std::int32_t expected = TextLength() - (end - start) + static_cast<std::int32_t>(text.size());
  const EditorText::Change change = text_.Replace(start, end, text);
  layout_.MeasureLines(change.firstLine, change.insertedLines);
  // A text emptied falls back to CR LF, and that is the change made.
  if (TextLength() != expected)
    TextChanged(0, removed, L"\r\n");
  else
    TextChanged(start, removed, text);
  ClampPositions();
}

void ScrivletEditor::InsertText(std::wstring_view text, std::int32_t offset) {
  ReplaceRange(std::clamp(offset, 0, TextLength()), std::clamp(offset, 0, TextLength()), text);
}

// Inserts at most count characters of text; a negative count counts as 0 and a larger one as the
// whole text. The caret remains in front of what was inserted.
void ScrivletEditor::InsertAtCaret(std::wstring_view text, std::int32_t count) {
  const std::size_t taken = std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(count, 0)));
  const std::int32_t offset = CaretOffset();
  ReplaceRange(offset, offset, text.substr(0, taken));
}

void ScrivletEditor::DeleteSelection() {
  if (!HasSelection()) return;
  EditGroup group(*this);
  std::int32_t start = 0;
  std::int32_t end = 0;
  // The start's line and column are worked out while the text is still whole, and the selection is
  // cleared before the edit so that ReplaceRange has no outdated range to clamp. The caret then
  // goes to where the removed text began, even if the selection was made backwards.
  GetSelectionOffsets(start, end);
  std::int32_t line = 0;
  std::int32_t column = 0;
  OffsetToLineColumn(start, line, column);
  ClearSelection();
  ReplaceRange(start, end, {});
  SetCaret(line, column);
}

void ScrivletEditor::DeleteRange(std::int32_t startLine, std::int32_t startColumn, std::int32_t endLine,
                                 std::int32_t endColumn) {
  EditGroup group(*this);
  // The range is deleted by way of the selection, so a selection held before is lost, and negative
  // end values reach to the end as in SetSelectionRange.
  SetSelectionRange(startLine, startColumn, endLine, endColumn);
  DeleteSelection();
  // DeleteSelection returns early for an empty range and would leave its anchor behind, so the
  // selection is cleared here as well.
  ClearSelection();
  RebuildLineTable();
  UpdateCaret();
}

void ScrivletEditor::ReplaceSelection(const wchar_t* text) {
  EditGroup group(*this);
  std::int32_t start = 0;
  std::int32_t end = 0;
  // With no anchor both offsets are 0 and the text goes in at the start of the text, not at the
  // caret. A null text deletes the selected range.
  GetSelectionOffsets(start, end);
  ReplaceRange(start, end, text ? std::wstring_view(text) : std::wstring_view());
  RebuildLineTable();
}

// ---- clipboard ----

void ScrivletEditor::CountLineBreaks(std::wstring_view text, std::int32_t& count, std::int32_t& tailLength) {
  // Only complete CR LF pairs count, so the text must already have the editor's line ends.
  // "ab\r\ncd\r\nefg" gives a count of 2 and a tail of 3; with no pair the tail is the whole
  // length.
  count = 0;
  std::size_t tailStart = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'\r' && text[i + 1] == L'\n') {
      ++count;
      tailStart = i + 2;
      ++i;
    }
  }
  tailLength = static_cast<std::int32_t>(text.size() - tailStart);
}

// Brings back the selection that pressing Shift emptied, provided Shift is still held and nothing
// has been selected since. It works once per press, and it must come before the next key's
// OnKeyDown, since that call, like OnKeyUp, OnChar, a left press or loss of focus, drops the saved
// copy.
bool ScrivletEditor::RestoreSelectionBeforeShift() {
  if (!shiftHeld_ || HasSelection() || !selectionBeforeShift_) return false;
  const auto [startLine, startColumn, endLine, endColumn] = *selectionBeforeShift_;
  selectionStartLine_ = startLine;
  selectionStartColumn_ = startColumn;
  selectionEndLine_ = endLine;
  selectionEndColumn_ = endColumn;
  selectionBeforeShift_.reset();
  return true;
}

void ScrivletEditor::CopySelection() {
  // With nothing selected the clipboard keeps what it held.
  if (!HasSelection()) return;
  // Exactly the selected characters, a line end at the start included.
  if (Clipboard* clipboard = GetClipboard()) clipboard->SetText(SelectedText());
}

void ScrivletEditor::Paste() {
  EditGroup group(*this);
  CloseCompletionList();
  if (HasSelection()) DeleteSelection();
  Clipboard* clipboard = GetClipboard();
  const Clipboard::Content content = clipboard ? clipboard->GetText() : Clipboard::Content{};
  if (content.opened && content.hasText && !content.text.empty()) {
    // Line ends are converted before the insertion because CountLineBreaks below sees CR LF pairs
    // alone; a bare LF would leave the caret on the wrong line.
    const std::wstring text = WithEditorLineEnds(content.text);
    InsertText(text, CaretOffset());
    std::int32_t breaks = 0;
    std::int32_t tail = 0;
    CountLineBreaks(text, breaks, tail);
    SetCaret(caretLine_ + breaks, breaks > 0 ? tail : caretColumn_ + tail);
  }
  RebuildLineTable();
  UpdateCaret();
  View().Repaint(false);
}

// ---- highlighting ----

void ScrivletEditor::SetEditorLanguage(std::int32_t language) {
  highlighter_.SetEditorLanguage(language);
  // Other rules can change the state at the start of any line, so all stored states are marked
  // stale; StateAtLine computes them again when they are asked for.
  text_.SetFirstStaleState(0);
  View().Repaint(true);
}

// The unnamed number is ignored. Unlike SetEditorLanguage this asks for no repaint; the stored
// line states are marked stale all the same.
void ScrivletEditor::SetKeywords(std::wstring_view words, std::int32_t, std::int32_t caseFlag) {
  highlighter_.SetKeywords(words, caseFlag);
  text_.SetFirstStaleState(0);
}

void ScrivletEditor::SetConstants(std::wstring_view words, std::int32_t, std::int32_t caseFlag) {
  highlighter_.SetConstants(words, caseFlag);
  text_.SetFirstStaleState(0);
}

void ScrivletEditor::SetExtraKeywords(std::wstring_view words, std::int32_t, std::int32_t caseFlag) {
  highlighter_.SetExtraKeywords(words, caseFlag);
  text_.SetFirstStaleState(0);
}

LineState ScrivletEditor::StateAtLine(std::int32_t line) {
  line = std::clamp(line, 0, LineCount() - 1);
  // Lines before this index have a correct stateAtStart. The limit to LineCount() keeps the index
  // inside the text after lines have been removed.
  std::int32_t valid = std::min(text_.FirstStaleState(), LineCount());
  // The first line has no line before it to take a state from, so it starts at 0 and the carrying
  // begins with the second.
  if (valid == 0) {
    text_.MutableLine(0).stateAtStart = 0;
    valid = 1;
  }
  // States are carried forward from the last line known to be right.
  std::wstring buffer;
  for (std::int32_t i = valid; i <= line; ++i) {
    LineState state = text_.Line(i - 1).stateAtStart;
    text_.CopyLine(i - 1, buffer);
    highlighter_.ScanLineState(buffer, state);
    text_.MutableLine(i).stateAtStart = state;
  }
  text_.SetFirstStaleState(std::max(valid, line + 1));
  return text_.Line(line).stateAtStart;
}

// ---- measuring ----

EditorPoint ScrivletEditor::ColumnToPoint(std::int32_t line, std::int32_t column) {
  line = std::clamp(line, 0, LineCount() - 1);
  column = std::clamp(column, 0, text_.LineLength(line));
  return {layout_.ColumnToX(line, column), line * LineHeight()};
}

std::int32_t ScrivletEditor::ColumnFromX(std::int32_t line, std::int32_t x) {
  return layout_.ColumnFromX(std::clamp(line, 0, LineCount() - 1), x);
}

std::int32_t ScrivletEditor::LineFromPoint(EditorPoint point) const {
  if (LineHeight() <= 0) return -1;
  return std::clamp(point.y / LineHeight(), 0, LineCount() - 1);
}

// The result is a column within the point's line, not an offset into the text.
std::int32_t ScrivletEditor::CharIndexFromPoint(EditorPoint point) {
  return ColumnFromX(LineFromPoint(point), point.x);
}

// A size carried in a point: x is the margin plus the width of the line's text, y is the line
// height.
EditorPoint ScrivletEditor::LineWidth(std::int32_t line) {
  return {MarginWidth() + layout_.TextWidth(std::clamp(line, 0, LineCount() - 1)), LineHeight()};
}

ScrivletEditor::LineColumn ScrivletEditor::PointToLineColumn(EditorPoint textPoint) {
  const std::int32_t line = LineFromPoint(textPoint);
  return {line, ColumnFromX(line, textPoint.x)};
}

EditorPoint ScrivletEditor::ToTextPlane(EditorPoint client) const {
  return {client.x + horizontal_.position, client.y + vertical_.position};
}

// ---- keys ----

bool ScrivletEditor::IsCaretKey(EditorKey key) {
  return key == EditorKey::Left || key == EditorKey::Right || key == EditorKey::Up || key == EditorKey::Down ||
         key == EditorKey::Home || key == EditorKey::End;
}

// Moves the end alone; the start stays as the anchor, so the selection can grow, shrink and turn
// around as the caret passes it.
void ScrivletEditor::ExtendSelectionToCaret() {
  selectionEndLine_ = caretLine_;
  selectionEndColumn_ = caretColumn_;
}

void ScrivletEditor::AnchorAtCaretIfNone() {
  // Extending with no anchor yet: the selection starts where the caret was.
  if (selectionStartLine_ >= 0) return;
  selectionStartLine_ = selectionEndLine_ = caretLine_;
  selectionStartColumn_ = selectionEndColumn_ = caretColumn_;
}

void ScrivletEditor::MoveCaretForKey(EditorKey key) {
  // The anchor has to be set before the caret moves and the end after it. Reversed, the first
  // Shift+arrow would start its selection at the new position and select nothing.
  if (shiftHeld_) AnchorAtCaretIfNone();
  const std::int32_t lastLine = LineCount() - 1;
  switch (key) {
    case EditorKey::Left:
      if (caretColumn_ > 0)
        --caretColumn_;
      else if (caretLine_ > 0)
        SetCaret(caretLine_ - 1, text_.LineLength(caretLine_ - 1));
      break;
    case EditorKey::Right:
      if (caretColumn_ < text_.LineLength(caretLine_))
        ++caretColumn_;
      else if (caretLine_ < lastLine)
        SetCaret(caretLine_ + 1, 0);
      break;
    // The wanted column is not remembered: going from column 40 through a line of 10 characters to
    // a long one leaves the caret at column 10. On the first line Up goes to column 0, as Down
    // goes to the line's end on the last.
    case EditorKey::Up:
      if (caretLine_ == 0)
        caretColumn_ = 0;
      else
        SetCaret(caretLine_ - 1, caretColumn_);
      break;
    case EditorKey::Down:
      if (caretLine_ == lastLine)
        caretColumn_ = text_.LineLength(caretLine_);
      else
        SetCaret(caretLine_ + 1, caretColumn_);
      break;
    case EditorKey::Home: caretColumn_ = 0; break;
    case EditorKey::End: caretColumn_ = text_.LineLength(caretLine_); break;
    default: break;
  }
  if (shiftHeld_) ExtendSelectionToCaret();
}

void ScrivletEditor::DeleteForward() {
  if (HasSelection()) {
    DeleteSelection();
    return;
  }
  const std::int32_t length = text_.LineLength(caretLine_);
  // For "ab\r\ncd" with the caret at offset 2, 2 + 2 is less than 6 and the line end is removed.
  // For "ab\r\n" it equals the length of 4, so nothing happens.
  const std::int32_t offset = CaretOffset();
  if (caretColumn_ < length) {
    ReplaceRange(offset, offset + 1, {});
  } else if (offset + text_.LineEndLength(caretLine_) < TextLength()) {
    // At a line end: the line end goes and the next line joins this one.
    ReplaceRange(offset, offset + text_.LineEndLength(caretLine_), {});
  }
  // The text's final line end stays, and after it there is nothing to delete.
}

void ScrivletEditor::DeleteBackward() {
  if (HasSelection()) {
    DeleteSelection();
    return;
  }
  const std::int32_t offset = CaretOffset();
  if (offset <= 0) return;
  if (caretColumn_ == 0 && caretLine_ > 0) {
    const std::int32_t previous = caretLine_ - 1;
    // Read before the edit, because the joined line is longer: joining "de" to "abc" must leave
    // the caret at column 3, between the two parts.
    const std::int32_t previousLength = text_.LineLength(previous);
    ReplaceRange(offset - text_.LineEndLength(previous), offset, {});
    SetCaret(previous, previousLength);
  } else {
    ReplaceRange(offset - 1, offset, {});
    SetCaret(caretLine_, caretColumn_ - 1);
  }
}

// Returns whether OnKeyDown should keep the selection, not whether the key was used. Up and Down
// stop at the first and last item without wrapping, and Left and Right do nothing but keep the
// selection.
bool ScrivletEditor::CompletionKey(EditorKey key) {
  // The list's own keys: its highlight moves; the editor's text stays.
  const auto count = static_cast<std::int32_t>(completionItems_.size());
  switch (key) {
    case EditorKey::Up: SetCompletionSelection(std::max(0, completionSelection_ - 1)); return true;
    case EditorKey::Down: SetCompletionSelection(std::min(count - 1, completionSelection_ + 1)); return true;
    case EditorKey::Home: SetCompletionSelection(0); return false;
    case EditorKey::End: SetCompletionSelection(count - 1); return false;
    case EditorKey::Left:
    case EditorKey::Right: return true;
    default: return false;
  }
}

void ScrivletEditor::OnKeyDown(EditorKey key, wchar_t character) {
  EditGroup group(*this);
  // The selection saved at a Shift press lasts until another key arrives.
  if (key != EditorKey::Shift) selectionBeforeShift_.reset();
  bool keepSelection = false;
  if (completionOpen_) {
    // Other characters get false here, so without Shift or Control the selection is dropped before
    // OnChar and the character is added to the word instead of replacing it.
    keepSelection = CompletionKey(key);
    // Enter takes the chosen word in place of the word being completed.
    if (key == EditorKey::Character && character == L'\r') keepSelection = true;
  } else if (IsCaretKey(key)) {
    MoveCaretForKey(key);
  } else {
    switch (key) {
      case EditorKey::Shift:
        // A held key repeats its key-down. Acting on the first one alone keeps the anchor in place
        // while the selection is being extended.
        if (!shiftHeld_) {
          shiftHeld_ = true;
          if (HasSelection())
            selectionBeforeShift_ = {
                {selectionStartLine_, selectionStartColumn_, selectionEndLine_, selectionEndColumn_}};
          // Shift starts a selection at the caret: one made before is emptied there.
          selectionStartLine_ = selectionEndLine_ = caretLine_;
          selectionStartColumn_ = selectionEndColumn_ = caretColumn_;
        }
        break;
      case EditorKey::Control: controlHeld_ = true; break;
      case EditorKey::Delete:
        DeleteForward();
        RebuildLineTable();
        keepSelection = true;
        break;
      // The deletion itself happens in OnChar, which needs the selection still in place.
      case EditorKey::Backspace: keepSelection = true; break;
      case EditorKey::Character:
        // The character it types replaces the selection (OnChar).
        keepSelection = true;
        break;
      default: break;
    }
  }
  // Control also protects the selection, so a shortcut such as Ctrl+C still finds it.
  if (!shiftHeld_ && !keepSelection && !controlHeld_) ClearSelection();
  UpdateCaret();
}

void ScrivletEditor::OnKeyUp(EditorKey key) {
  selectionBeforeShift_.reset();
  // While the list is open neither key-down nor key-up changes the held flags.
  if (completionOpen_) return;
  if (key == EditorKey::Shift) shiftHeld_ = false;
  if (key == EditorKey::Control) controlHeld_ = false;
}

// A key released while another window has the focus is not reported here, so both flags are
// dropped to keep Shift or Control from appearing stuck.
void ScrivletEditor::OnKillFocus() {
  selectionBeforeShift_.reset();
  shiftHeld_ = false;
  controlHeld_ = false;
}

// Leaves the caret in front of the inserted text. OnChar then moves it, by one column for a
// character or to the next line for a line end.
void ScrivletEditor::InsertCharacter(std::wstring_view text) {
  if (HasSelection()) DeleteSelection();
  InsertAtCaret(text, static_cast<std::int32_t>(text.size()));
}

void ScrivletEditor::OnChar(wchar_t character) {
  EditGroup group(*this);
  selectionBeforeShift_.reset();
  switch (character) {
    // Selects from the first character to the end of the last line; the caret does not move, so
    // the view stays where it is.
    case 1:  // Ctrl+A
      selectionStartLine_ = 0;
      selectionStartColumn_ = 0;
      selectionEndLine_ = LineCount() - 1;
      selectionEndColumn_ = text_.LineLength(selectionEndLine_);
      break;
    case 3:   // Ctrl+C
    case 22:  // Ctrl+V: copy and paste are the owner's commands
      break;
    case 8:
      DeleteBackward();
      // The prefix has changed, so the list is built again from what is left of it, and stays
      // closed if nothing matches.
      if (completionOpen_) {
        CloseCompletionList();
        ShowCompletionList();
      }
      break;
    case 13:
      if (completionOpen_) {
        // The word is copied before the list closes, since closing clears completionItems_. The
        // selection left by ShowCompletionList is then removed and the copy goes in at the caret.
        const std::wstring word = completionItems_[static_cast<std::size_t>(std::max(0, completionSelection_))];
        CloseCompletionList();
        DeleteSelection();
        InsertAtCaret(word, static_cast<std::int32_t>(word.size()));
        SetCaret(caretLine_, caretColumn_ + static_cast<std::int32_t>(word.size()));
      } else {
        InsertCharacter(L"\r\n");
        SetCaret(caretLine_ + 1, 0);
      }
      break;
    case 27: CloseCompletionList(); break;
    default:
      if (controlHeld_) {
        // If the list opens, OnKeyUp will ignore the release of these keys, so the flags are
        // cleared beforehand.
        shiftHeld_ = controlHeld_ = false;
        ShowCompletionList();
        break;
      }
      InsertCharacter(std::wstring_view(&character, 1));
      SetCaret(caretLine_, caretColumn_ + 1);
      if (completionOpen_) {
        CloseCompletionList();
        ShowCompletionList();
      }
  }
  RebuildLineTable();
  UpdateCaret();
}

// ---- mouse ----

void ScrivletEditor::PlaceCaretAndPaint() {
  View().PlaceCaret();
  View().Repaint(true);
}

void ScrivletEditor::PressAt(LineColumn at) {
  // With Shift the press moves the selection's end; otherwise an empty selection starts there.
  if (shiftHeld_) {
    AnchorAtCaretIfNone();
    selectionEndLine_ = at.line;
    selectionEndColumn_ = at.column;
  } else {
    selectionStartLine_ = selectionEndLine_ = at.line;
    selectionStartColumn_ = selectionEndColumn_ = at.column;
  }
  SetCaret(at.line, at.column);
  PlaceCaretAndPaint();
}

void ScrivletEditor::OnLButtonDown(EditorPoint client) {
  selectionBeforeShift_.reset();
  CloseCompletionList();
  // Capturing the mouse keeps the moves and the release coming while the pointer is dragged
  // outside the view. OnLButtonUp gives it back.
  View().CaptureMouse(true);
  leftButtonDown_ = true;
  const LineColumn at = PointToLineColumn(ToTextPlane(client));
  PressAt(at);
  RefreshLayout();
}

void ScrivletEditor::OnMouseMove(EditorPoint client) {
  // A move counts as dragging only after a press here and while an anchor still exists, as an edit
  // during the drag may have cleared it.
  if (!leftButtonDown_ || selectionStartLine_ < 0 || selectionStartColumn_ < 0) return;
  // Negative client coordinates become 0 before the scroll position is added, so a drag past the
  // left or top edge selects up to the edge of the visible part.
  const LineColumn at = PointToLineColumn(ToTextPlane({std::max(client.x, 0), std::max(client.y, 0)}));
  selectionEndLine_ = at.line;
  selectionEndColumn_ = at.column;
  SetCaret(at.line, at.column);
  PlaceCaretAndPaint();
}

void ScrivletEditor::OnLButtonUp(EditorPoint) {
  if (leftButtonDown_) View().CaptureMouse(false);
  leftButtonDown_ = false;
  // A click without a drag leaves just the anchor from PressAt. It is removed, and a later
  // Shift+click starts at the caret instead.
  if (selectionStartLine_ == selectionEndLine_ && selectionStartColumn_ == selectionEndColumn_) ClearSelection();
  View().Repaint(true);
}

void ScrivletEditor::OnLButtonDblClk(EditorPoint client) {
  SelectWordAt(ToTextPlane(client));
  View().Repaint(true);
}

bool ScrivletEditor::InsideSelection(LineColumn where) const {
  if (!HasSelection()) return false;
  const std::int32_t offset = LineColumnToOffset(where.line, where.column);
  std::int32_t start = 0;
  std::int32_t end = 0;
  GetSelectionOffsets(start, end);
  // The start belongs to the selection and the end does not: for offsets 5 to 9, 5 and 8 are
  // inside and 9 is not.
  return offset >= start && offset < end;
}

void ScrivletEditor::OnRButtonDown(EditorPoint client) {
  const LineColumn at = PointToLineColumn(ToTextPlane(client));
  // A right press on selected text keeps both selection and caret; anywhere else, or with Shift,
  // it acts like a left press on the position.
  if (!shiftHeld_ && InsideSelection(at)) return;
  PressAt(at);
}

// The sign of delta alone decides the direction, and each call moves one OnVScroll step of five
// lines, however large delta is.
void ScrivletEditor::OnMouseWheel(std::int32_t delta) {
  CloseCompletionList();
  OnVScroll(delta < 0 ? ScrollCode::LineDown : ScrollCode::LineUp);
}

// ---- scrolling ----

void ScrivletEditor::Scroll(ScrollBarState& bar, ScrollCode code, std::int32_t step, std::int32_t trackPosition,
                            std::int32_t unit) {
  switch (code) {
    case ScrollCode::LineUp:
    case ScrollCode::PageUp: SetScrollPosition(bar, bar.position - step); break;
    case ScrollCode::LineDown:
    case ScrollCode::PageDown:
      // Clamped to the end of the range: near the end the view still follows the caret.
      SetScrollPosition(bar, bar.position + step);
      break;
    // A track position of 50 with a unit of 16 becomes 48. The unit must not be zero.
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
      // Whole lines and cells only, so the caret and the clicks line up with the painted text.
      SetScrollPosition(bar, trackPosition / unit * unit);
      break;
    default: break;
  }
  View().ScrollBarsChanged();
}

void ScrivletEditor::OnVScroll(ScrollCode code, std::int32_t trackPosition) {
  CloseCompletionList();
  Scroll(vertical_, code, 5 * LineHeight(), trackPosition, LineHeight());
  PlaceCaretAndPaint();
}

void ScrivletEditor::OnHScroll(ScrollCode code, std::int32_t trackPosition) {
  CloseCompletionList();
  Scroll(horizontal_, code, CellWidth(), trackPosition, CellWidth());
  PlaceCaretAndPaint();
}

// Unlike OnVScroll this leaves the completion list open, which matters because UpdateCaret comes
// here while the user types into an open list. The track position passed is unused for line codes.
void ScrivletEditor::ScrollLines(ScrollCode code, std::int32_t count) {
  Scroll(vertical_, code, count * LineHeight(), vertical_.position, LineHeight());
  View().PlaceCaret();
}

void ScrivletEditor::EnsureVisible(std::int32_t line, std::int32_t column) {
  // Two characters is the length of the CR LF an emptied text falls back to; at this length a
  // repaint is requested and nothing scrolls.
  if (TextLength() == 2) {
    View().Repaint(false);
    return;
  }
  const std::int32_t cx = CellWidth();
  const std::int32_t cy = LineHeight();
  const std::int32_t top = vertical_.position;
  const std::int32_t topLine = top / cy;
  // The last line shown whole; the caret's line is brought fully into view.
  const std::int32_t lastWholeLine = (top + clientHeight_) / cy - 1;
  if (line > lastWholeLine) {
    const std::int32_t lines = lastWholeLine >= topLine ? line - lastWholeLine : line - topLine;
    if (lines > 0) ScrollLines(ScrollCode::LineDown, lines);
  } else if (line < topLine)
    ScrollLines(ScrollCode::LineUp, topLine - line);

  const std::int32_t left = horizontal_.position;
  const std::int32_t leftColumn = ColumnFromX(line, left);
  const std::int32_t rightColumn = ColumnFromX(line, left + clientWidth_);
  const EditorPoint p = ColumnToPoint(line, column);
  if (p.x + cx > left + clientWidth_ && column >= rightColumn) {
    // Right of the view: scroll by whole cells until the caret's cell shows.
    const std::int32_t steps = (p.x + cx - (left + clientWidth_) + cx - 1) / cx;
    // The step count is rounded up: with cells of 8, a right edge at 400 and the caret at 405, 13
    // units are missing and 2 steps move the view by 16.
    SetScrollPosition(horizontal_, left + steps * cx);
  } else if (column <= leftColumn && p.x < left) {
    // The extra step covers the remainder: from 80 to a caret at 60 with cells of 8, 20 / 8 + 1 =
    // 3 steps lead to 56. SetScrollPosition stops this at 0.
    const std::int32_t steps = (left - p.x) / cx + 1;
    SetScrollPosition(horizontal_, left - steps * cx);
  }
  View().ScrollBarsChanged();
  View().Repaint(false);
}

void ScrivletEditor::UpdateCaret() {
  EnsureVisible(caretLine_, caretColumn_);
  View().PlaceCaret();
}

// The opposite of ToTextPlane. The point can lie outside the client area when the view has been
// scrolled away from the caret.
EditorPoint ScrivletEditor::CaretClientPoint() {
  const EditorPoint p = ColumnToPoint(caretLine_, caretColumn_);
  return {p.x - horizontal_.position, p.y - vertical_.position};
}

void ScrivletEditor::OnSetFocus() {
  RebuildLineTable();
  UpdateCaret();
}

void ScrivletEditor::OnSize(std::int32_t width, std::int32_t height, std::int32_t horizontalBarHeight,
                            std::int32_t verticalBarWidth) {
  // Negative sizes count as 0. The bar sizes must be stored before RefreshLayout, which computes
  // the pages from them and also takes the focus.
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  systemHorizontalBar_ = horizontalBarHeight;
  systemVerticalBar_ = verticalBarWidth;
  RefreshLayout();
}

// ---- words and completion ----

bool ScrivletEditor::IsWordChar(wchar_t c) {
  // '_' and '#' belong to words, so a double click on "#include" selects it whole. Both double
  // clicks and completion prefixes depend on this set.
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'#' ||
         (c >= 0x410 && c <= 0x44F);
}

void ScrivletEditor::SelectWordAt(EditorPoint textPoint) {
  const LineColumn at = PointToLineColumn(textPoint);
  const wchar_t here = text_.LineChar(at.line, at.column);
  if (here == 0 || SyntaxHighlighter::IsBlank(here)) {
    ClearSelection();
    return;
  }
  std::int32_t start = at.column;
  while (IsWordChar(text_.LineChar(at.line, start)) && start > 0) --start;
  // The backward search stops on the character before the word, or at column 0. In "let foo = 1" a
  // click on column 5 stops at 3 and steps to 4, and the end becomes 7. On '(' at column 3 the
  // start becomes 4 and the end stays 3, which selects that one character backwards.
  if (!IsWordChar(text_.LineChar(at.line, start))) ++start;
  std::int32_t end = at.column;
  const std::int32_t limit = text_.LineLength(at.line) + text_.LineEndLength(at.line);
  while (IsWordChar(text_.LineChar(at.line, end)) && end < limit) ++end;
  selectionStartLine_ = selectionEndLine_ = at.line;
  selectionStartColumn_ = std::min(start, text_.LineLength(at.line));
  // The forward search may run up to the line end's characters, so both columns are cut to the
  // line's own length.
  selectionEndColumn_ = std::min(end, text_.LineLength(at.line));
  SetCaret(at.line, end);
  View().PlaceCaret();
}

void ScrivletEditor::SetCompletionSelection(std::int32_t index) {
  // Without items there is no valid range to clamp to, so the call is ignored.
  if (!completionOpen_ || completionItems_.empty()) return;
  completionSelection_ = std::clamp(index, 0, static_cast<std::int32_t>(completionItems_.size()) - 1);
  View().CompletionListChanged();
}

void ScrivletEditor::CloseCompletionList() {
  // Callers may close without asking first; a closed list causes no notice to the view.
  if (!completionOpen_) return;
  completionOpen_ = false;
  completionItems_.clear();
  completionSelection_ = -1;
  View().CompletionListChanged();
}

void ScrivletEditor::ShowCompletionList() {
  // Taken before SelectWordAt, which can move the caret to the end of the word. The list's origin
  // therefore comes from the earlier position, one line below it, while the prefix is read at the
  // later one.
  const EditorPoint caret = ColumnToPoint(caretLine_, caretColumn_);
  SelectWordAt(caret);
  completionOrigin_ = {caret.x - horizontal_.position, caret.y - vertical_.position + LineHeight()};

  // The run of word characters that ends at the caret.
  std::int32_t prefixStart = caretColumn_;
  while (prefixStart > 0 && IsWordChar(text_.LineChar(caretLine_, prefixStart - 1))) --prefixStart;
  std::wstring prefix;
  text_.Line(caretLine_).AppendTo(prefix, prefixStart, caretColumn_);

  completionItems_.clear();
  if (!prefix.empty()) {
    for (const WordList* list : {&highlighter_.Keywords(), &highlighter_.Constants()}) {
      for (const std::wstring& word : list->words) {
        // The match respects case and includes the full word: "Pr" finds "Print" but not "print".
        // A word shorter than the prefix cannot match.
        if (word.compare(0, prefix.size(), prefix) == 0 && word.size() >= prefix.size())
          completionItems_.push_back(word);
      }
    }
  }
  std::stable_sort(completionItems_.begin(), completionItems_.end(), CaseInsensitiveLess);
  // Only neighbours that are exactly equal are removed, so the sort has to come first, and
  // spellings that differ in case stay as separate items.
  completionItems_.erase(std::unique(completionItems_.begin(), completionItems_.end()), completionItems_.end());
  // An empty prefix or no match leaves the list closed, and the view is notified either way.
  completionOpen_ = !completionItems_.empty();
  completionSelection_ = completionOpen_ ? 0 : -1;
  View().CompletionListChanged();
}

}  // namespace vellamora

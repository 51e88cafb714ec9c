/*
 * Finds text in the editor and replaces it, one occurrence at a time or all in one edit. Both
 * entry points first call PrepareSession, which settles where the search starts and must stop,
 * then FindOccurrence, which only reads the text and returns an offset. The session carries
 * position, scope and revision between requests, so each step stores them before it returns. The
 * revision is taken after the editor has changed, or the next request would mistake the step's own
 * edit for the user's.
 */
#include "editors/TextSearch.h"

#include <algorithm>

#include "editors/ScrivletEditor.h"
#include "editors/TextCase.h"

namespace vellamora {

namespace {

bool IsWordCharacter(wchar_t c) { return c == L'_' || IsLetterOrDigit(c); }

// Turns one character into one character, so the length stays the same and an offset found in
// folded text also holds in the editor's text.
void Fold(std::wstring& text) {
  for (wchar_t& c : text) c = LowerCase(c);
}

// Brings the session in line with the request and the editor's text; the
// range searched is [nextSearchOffset, the returned limit).
std::int32_t PrepareSession(ScrivletEditor& editor, const ReplaceRequest& request, ReplaceSession& session) {
  const bool fresh = !session.started || request.findText != session.lastFindText;
  if (fresh) {
    session.nextSearchOffset = 0;
    session.scoped = false;
  } else if (editor.Revision() != session.textRevision) {
    // The text was edited since the last step: go on from where the user is.
    session.nextSearchOffset = editor.CaretOffset();
    session.scoped = false;
  }
  session.started = true;
  session.lastFindText = request.findText;
  // The selection is read once and then kept, because Find next selects each hit and reading it
  // again would shrink the range to that hit. With nothing selected and no range kept, the whole
  // text is searched.
  if (request.scopeIndex == 1) {
    if (!session.scoped && editor.HasSelection()) {
      editor.GetSelectionOffsets(session.scopeStart, session.scopeEnd);
      session.scoped = true;
      session.nextSearchOffset = session.scopeStart;
    }
  } else {
    session.scoped = false;
  }
  const std::int32_t low = session.scoped ? session.scopeStart : 0;
  const std::int32_t limit = session.scoped ? std::min(session.scopeEnd, editor.TextLength()) : editor.TextLength();
  // The max keeps the bounds in order, as std::clamp requires, should the limit come out below
  // scopeStart.
  session.nextSearchOffset = std::clamp(session.nextSearchOffset, low, std::max(low, limit));
  return limit;
}

void StartOver(ScrivletEditor& editor, ReplaceSession& session) {
  session.nextSearchOffset = session.scoped ? session.scopeStart : 0;
  session.textRevision = editor.Revision();
}

SearchOptions OptionsOf(const ReplaceRequest& request) { return {request.matchCase != 0, request.wholeWord != 0}; }

}  // namespace

// Only the two neighbours are tested, not the occurrence itself: "cat" passes in "cat-s" but not
// in "cat_s". At offset 0 a 0 stands for the missing neighbour.
bool IsWholeWordAt(const EditorText& text, std::int32_t start, std::int32_t length) {
  const wchar_t before = start > 0 ? text.CharAt(start - 1) : 0;
  const wchar_t after = text.CharAt(start + length);
  return !IsWordCharacter(before) && !IsWordCharacter(after);
}

std::int32_t FindOccurrence(const EditorText& text, std::wstring_view what, std::int32_t from, std::int32_t limit,
                            SearchOptions options) {
  if (what.empty()) return -1;
  from = std::clamp(from, 0, text.Length());
  limit = std::clamp(limit, 0, text.Length());
  const auto length = static_cast<std::int32_t>(what.size());
  std::wstring needle(what);
  if (!options.matchCase) Fold(needle);
  auto accepted = [&](std::int32_t at) { return !options.wholeWord || IsWholeWordAt(text, at, length); };

  if (needle.find_first_of(L"\r\n") != std::wstring::npos) {
    // A search across line ends looks at the range as one text.
    std::wstring haystack = text.GetRange(from, limit);
    if (!options.matchCase) Fold(haystack);
    // A hit refused by the whole-word test moves the search on by one character, not by the
    // needle's length, so an overlapping hit is still tried.
    for (std::size_t found = haystack.find(needle); found != std::wstring::npos;
         found = haystack.find(needle, found + 1)) {
      const std::int32_t at = from + static_cast<std::int32_t>(found);
      if (accepted(at)) return at;
    }
    return -1;
  }

  std::wstring line;
  for (std::int32_t index = text.LineOfOffset(from); index < text.LineCount(); ++index) {
    const std::int32_t lineStart = text.LineStart(index);
    if (lineStart >= limit) break;
    text.CopyLine(index, line);
    if (!options.matchCase) Fold(line);
    // Only the first line can start part-way: with from at 25 and a line starting at 20 the column
    // is 5. For later lines the difference is negative and becomes 0.
    std::size_t column = static_cast<std::size_t>(std::max(0, from - lineStart));
    for (std::size_t found = line.find(needle, column); found != std::wstring::npos;
         found = line.find(needle, found + 1)) {
      const std::int32_t at = lineStart + static_cast<std::int32_t>(found);
      // Hits only come at growing offsets, so once one ends past the limit no later one can fit.
      if (at + length > limit) return -1;
      if (accepted(at)) return at;
    }
  }
  return -1;
}

bool FindNextInEditor(ScrivletEditor& editor, const ReplaceRequest& request, ReplaceSession& session) {
  const std::int32_t limit = PrepareSession(editor, request, session);
  const std::int32_t at =
      FindOccurrence(editor.Text(), request.findText, session.nextSearchOffset, limit, OptionsOf(request));
  if (at < 0) {
    StartOver(editor, session);
    return false;
  }
  const auto length = static_cast<std::int32_t>(request.findText.size());
  editor.RefreshLayoutKeepingFocus();
  editor.SetSelection(at, at + length);
  // The caret follows to the occurrence's end, so the view shows it.
  editor.SetCaretOffset(at + length);
  editor.UpdateCaret();
  session.nextSearchOffset = at + length;
  session.textRevision = editor.Revision();
  return true;
}

ReplaceOutcome ReplaceInEditor(ScrivletEditor& editor, const ReplaceRequest& request, ReplaceSession& session) {
  ReplaceOutcome outcome;
  const std::int32_t limit = PrepareSession(editor, request, session);
  const SearchOptions options = OptionsOf(request);
  const auto findLength = static_cast<std::int32_t>(request.findText.size());
  const auto replaceLength = static_cast<std::int32_t>(request.replaceText.size());
  const EditorText& text = editor.Text();

  if (!request.replaceAll) {
    std::int32_t at = -1;
    if (editor.HasSelection() && findLength > 0) {
      // The occurrence Find next selected is the one replaced.
      std::int32_t start = 0;
      std::int32_t end = 0;
      editor.GetSelectionOffsets(start, end);
      // The selection is taken only if it lies in the range and matches under the present options;
      // otherwise the search goes on from nextSearchOffset. Searching just from start to end
      // leaves room for one position, so the answer is start or -1.
      if (end - start == findLength && start >= (session.scoped ? session.scopeStart : 0) && end <= limit &&
          FindOccurrence(text, request.findText, start, end, options) == start)
        at = start;
    }
    if (at < 0) at = FindOccurrence(text, request.findText, session.nextSearchOffset, limit, options);
    if (at < 0) {
      outcome.notFound = true;
      StartOver(editor, session);
      return outcome;
    }
    editor.RefreshLayoutKeepingFocus();
    editor.SetSelection(at, at + findLength);
    editor.ReplaceSelection(request.replaceText.c_str());
    editor.ClearSelection();
    editor.SetCaretOffset(at + replaceLength);
    editor.UpdateCaret();
    outcome.replaced = 1;
    // The range changes size with its text: replacing 3 characters by 5 moves an end of 50 to 52.
    if (session.scoped) session.scopeEnd += replaceLength - findLength;
    // On after the new text, so a replacement holding the find text is not found again.
    session.nextSearchOffset = at + replaceLength;
    session.textRevision = editor.Revision();
    return outcome;
  }

  // Replace all: the occurrences are found first, then changed in one step.
  std::wstring replaced;
  std::int32_t spanStart = -1;
  std::int32_t copiedTo = 0;
  // The text is not touched in this loop, so offsets and limit stay valid. For "a-a-a" with "a"
  // replaced by "bb", the span is 0 to 5 and replaced becomes "bb-bb-bb". An empty find text gives
  // -1 at once.
  for (std::int32_t at = FindOccurrence(text, request.findText, session.nextSearchOffset, limit, options); at >= 0;
       at = FindOccurrence(text, request.findText, at + findLength, limit, options)) {
    if (spanStart < 0) {
      spanStart = at;
      copiedTo = at;
    }
    replaced += text.GetRange(copiedTo, at);
    replaced += request.replaceText;
    copiedTo = at + findLength;
    ++outcome.replaced;
  }
  // The loop ends only when nothing is left, so this is set even after replacements; the count
  // tells the two cases apart.
  outcome.notFound = true;
  if (outcome.replaced > 0) {
    editor.RefreshLayoutKeepingFocus();
    editor.ClearSelection();
    editor.ReplaceRange(spanStart, copiedTo, replaced);
    editor.RebuildLineTable();
    editor.SetCaretOffset(spanStart + static_cast<std::int32_t>(replaced.size()));
    editor.UpdateCaret();
    if (session.scoped) session.scopeEnd += outcome.replaced * (replaceLength - findLength);
  }
  StartOver(editor, session);
  return outcome;
}

}  // namespace vellamora

/*
 * Runs one find step on the editor and carries the search position from one call to the next
 * through the caller's variable.
 */
#include "shell/FindInMessage.h"

#include "editors/ScrivletEditor.h"
#include "editors/TextSearch.h"

namespace vellamora {

bool FindNextInMessage(ScrivletEditor& editor, const FindRequest& request, std::int32_t& nextSearchPosition) {
  const std::int32_t at = FindOccurrence(editor.Text(), request.text, nextSearchPosition, editor.TextLength(),
                                         {request.matchCase != 0, request.wholeWord != 0});
  if (at < 0) return false;
  const auto length = static_cast<std::int32_t>(request.text.size());
  editor.RefreshLayoutKeepingFocus();
  editor.SetSelection(at, at + length);
  editor.SetCaretOffset(at + length);
  editor.UpdateCaret();
  // The next search starts behind this match, so "aa" in "aaaa" is found at 0 and 2, not at 1.
  nextSearchPosition = at + length;
  return true;
}

}  // namespace vellamora

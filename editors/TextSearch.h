#pragma once
// Find and replace in the editor: what the replace dialog asks for, the
// position its searches go on from, and the search and replace steps the
// main window runs on the sending tab's editor.
#include <cstdint>
#include <string>
#include <string_view>

#include "editors/EditorText.h"

namespace vellamora {

class ScrivletEditor;

// One press of a button of the replace dialog.
struct ReplaceRequest {
  std::wstring findText;
  std::wstring replaceText;
  // Entry of the scope list: 0 the whole text, 1 the selected text.
  std::int32_t scopeIndex = 0;
  std::int32_t matchCase = 0;
  std::int32_t wholeWord = 0;
  std::int32_t replaceAll = 0;
};

// What the dialog keeps between its requests.
struct ReplaceSession {
  // Where the next search starts.
  std::int32_t nextSearchOffset = 0;
  // The find text and the text's revision after the last step: a new find
  // text, or a text changed meanwhile, starts the search afresh.
  std::wstring lastFindText;
  std::uint64_t textRevision = 0;
  bool started = false;
  // With the selected-text scope: the range searched, kept across requests.
  bool scoped = false;
  std::int32_t scopeStart = 0;
  std::int32_t scopeEnd = 0;

  // A new opening of the dialog.
  void Reset() { *this = ReplaceSession(); }
};

struct SearchOptions {
  bool matchCase = false;
  bool wholeWord = false;
};

// An occurrence counts as a whole word when no letter, digit or "_" touches it.
bool IsWholeWordAt(const EditorText& text, std::int32_t start, std::int32_t length);
// Offset of the first accepted occurrence at or after from that ends at or
// before limit; -1 when there is none. Without match case, letters of every
// script compare without case.
std::int32_t FindOccurrence(const EditorText& text, std::wstring_view what, std::int32_t from, std::int32_t limit,
                            SearchOptions options);

// Find next: selects the next occurrence, brings it into view and goes on
// after it; false (the search starting again from the top) when none is left.
bool FindNextInEditor(ScrivletEditor& editor, const ReplaceRequest& request, ReplaceSession& session);

struct ReplaceOutcome {
  std::int32_t replaced = 0;
  // The search ran out of occurrences.
  bool notFound = false;
};
// Replace: the occurrence Find next selected (or else the next one) is
// replaced and the search goes on after the new text. Replace all: every
// occurrence from the search position on, as one editing step.
ReplaceOutcome ReplaceInEditor(ScrivletEditor& editor, const ReplaceRequest& request, ReplaceSession& session);

}  // namespace vellamora

#pragma once
// Find next in the sending tab's message: what the find dialog asks for, and
// the search the main window runs for it.
#include <cstdint>
#include <string>

namespace vellamora {

class ScrivletEditor;

// One press of the find dialog's Find button, as the controls stood then.
struct FindRequest {
  std::wstring text;
  std::int32_t matchCase = 0;
  std::int32_t wholeWord = 0;
};

// Searches from the next search position to the end of the text; a found
// occurrence is selected and brought into view, and the position moves past
// it. False when none is left: nothing changes and nothing wraps round.
// Without match case letters compare without case; a whole word is one that
// no letter, digit or "_" touches, at the ends of the text too.
bool FindNextInMessage(ScrivletEditor& editor, const FindRequest& request, std::int32_t& nextSearchPosition);

}  // namespace vellamora

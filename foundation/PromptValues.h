#pragma once
// What the small prompt dialogs make of their fields, apart from any window.
#include <string_view>

namespace vellamora {

// The row number of the go-to-line dialog: -1 for an empty field; otherwise
// leading blanks and a sign are taken, reading stops at the first non-digit,
// and no digits at all give 0. Values beyond an int are held at its bounds.
int RowNumberOfText(std::wstring_view text);

// The one-line prompt widens for a long caption: when the edit field is
// narrower than 9 pixels per caption character, the dialog becomes 10 pixels
// per character wide; otherwise it keeps its width.
int PromptDialogWidth(int dialogWidth, int editWidth, int captionLength);

// The two-text prompt takes OK only with both fields filled.
bool BothPromptFieldsFilled(std::wstring_view first, std::wstring_view second);

}  // namespace vellamora

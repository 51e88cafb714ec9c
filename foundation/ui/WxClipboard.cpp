/*
 * Writes and reads the system clipboard as text, opening it for each call, and gives paste
 * commands their text together with the message for a failed read.
 */
#include "foundation/ui/WxClipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <utility>

#include "foundation/Notifier.h"
#include "foundation/Services.h"

namespace vellamora {

bool WxClipboard::SetText(const std::wstring& text) {
  // The locker closes the clipboard on every return.
  wxClipboardLocker locker;
  if (!locker) return false;
  // The clipboard owns the data object from here on.
  return wxTheClipboard->SetData(new wxTextDataObject(wxString(text)));
}

Clipboard::Content WxClipboard::GetText() {
  Content content;
  wxClipboardLocker locker;
  if (!locker) return content;
  // Set before the format is checked, so a caller can tell a clipboard that did not open from one
  // without text.
  content.opened = true;
  if (!wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && !wxTheClipboard->IsSupported(wxDF_TEXT)) return content;
  wxTextDataObject data;
  if (!wxTheClipboard->GetData(data)) return content;
  content.hasText = true;
  content.text = data.GetText().ToStdWstring();
  return content;
}

}  // namespace vellamora

std::wstring PasteTextFromClipboard() {
  vellamora::PastedText pasted = vellamora::ReadClipboardText();
  // The box is shown only when the read reports a failure; the text is returned either way.
  if (pasted.failure) vellamora::GetNotifier().ShowMessage(pasted.failure->message, L"Vellamora", vellamora::kBoxOk);
  return std::move(pasted.text);
}

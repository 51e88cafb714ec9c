/*
 * Keeps the installed clipboard in one atomic pointer and sends copying and pasting through it,
 * treating an absent clipboard like one that cannot be opened.
 */
#include "foundation/Clipboard.h"

#include <atomic>
#include <utility>

namespace vellamora {
namespace {
std::atomic<Clipboard*> g_clipboard{nullptr};
}  // namespace

void InstallClipboard(Clipboard* clipboard) { g_clipboard.store(clipboard); }
Clipboard* GetClipboard() { return g_clipboard.load(); }

PastedText ReadClipboardText() {
  Clipboard* clipboard = GetClipboard();
  if (!clipboard) return {};
  auto content = clipboard->GetText();
  // Tested before hasText, so that a clipboard that failed to open is not reported as holding
  // something other than text.
  if (!content.opened) return {};
  if (!content.hasText) return {std::wstring(), FoundationError{L"The data on the clipboard is not text"}};
  return {std::move(content.text), std::nullopt};
}

}  // namespace vellamora

std::int32_t CopyTextToClipboard(std::wstring text) {
  vellamora::Clipboard* clipboard = vellamora::GetClipboard();
  return clipboard && clipboard->SetText(text) ? 1 : 0;
}

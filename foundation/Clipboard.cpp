#include "foundation/Clipboard.h"

#include <atomic>

#include "foundation/Services.h"

namespace vellamora {
namespace {
std::atomic<Clipboard*> g_clipboard{nullptr};
}  // namespace

void InstallClipboard(Clipboard* clipboard) { g_clipboard.store(clipboard); }
Clipboard* GetClipboard() { return g_clipboard.load(); }

}  // namespace vellamora

std::int32_t CopyTextToClipboard(std::wstring text) {
  vellamora::Clipboard* clipboard = vellamora::GetClipboard();
  return clipboard && clipboard->SetText(text) ? 1 : 0;
}

std::wstring PasteTextFromClipboard() {
  vellamora::Clipboard* clipboard = vellamora::GetClipboard();
  if (!clipboard) return std::wstring();
  auto content = clipboard->GetText();
  if (!content.opened) return std::wstring();
  if (!content.hasText) {
    vellamora::GetNotifier().ShowMessage(L"The data on the clipboard is not text", L"Vellamora", vellamora::kBoxOk);
    return std::wstring();
  }
  return std::move(content.text);
}

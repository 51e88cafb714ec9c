/*
 * Splits the text of one recipient cell at its commas and sorts the pieces into addresses and
 * unusable ones, keeping their order.
 */
#include "transport/SendAddressCell.h"

#include <memory>

#include "foundation/AddressTests.h"
#include "foundation/TextBuffers.h"

namespace {

std::wstring Trimmed(const std::wstring& text) {
  std::unique_ptr<wchar_t[]> trimmed(TrimBlanksW(text.c_str()));
  return trimmed ? std::wstring(trimmed.get()) : std::wstring();
}

// The pointer is released only when it is neither the argument itself nor an empty text, and the
// copy is taken first because the release ends its life.
std::wstring EmailAddressOf(const std::wstring& piece) {
  const wchar_t* clean = CleanEmailAddress(piece.c_str());
  if (!clean) return {};
  std::wstring address(clean);
  if (clean != piece.c_str() && *clean) delete[] clean;
  return address;
}

}  // namespace

AddressCellPieces SplitAddressCell(const std::wstring& cell) {
  AddressCellPieces pieces;
  const std::wstring text = Trimmed(cell);
  if (text.empty()) return pieces;
  if (text.find(L',') == std::wstring::npos) {
    pieces.addresses.push_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(L',', start);
    const std::wstring piece =
        Trimmed(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (!piece.empty()) {
      std::wstring address = EmailAddressOf(piece);
      if (address.empty())
        pieces.unusable.push_back(piece);
      else
        pieces.addresses.push_back(std::move(address));
    }
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return pieces;
}

#pragma once
// The addresses of one recipient cell for the send loop.
#include <string>
#include <vector>

struct AddressCellPieces {
  // The recipients of the row's one message, in the cell's order.
  std::vector<std::wstring> addresses;
  // Pieces of a cell with several addresses that are no address; each fails
  // on its own while the others are still sent.
  std::vector<std::wstring> unusable;
};

// The cell cut of blanks and tabs. A cell without "," is one address as it
// stands; a cell with "," is cut at every "," and each piece, cut of blanks and
// tabs, is reduced to its e-mail address. Empty pieces (",," or a "," at the
// end) are no recipients and no failures.
AddressCellPieces SplitAddressCell(const std::wstring& cell);

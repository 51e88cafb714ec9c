// An .xlsx workbook (a zip package of XML parts), read through the data source
// the recipient table is loaded with.
#include "FuzzHome.h"
#include "SpreadsheetReading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  fuzz::ReadEveryTable(fuzz::Home().Write("book.xlsx", fuzz::Bytes(data, size)));
  return 0;
}

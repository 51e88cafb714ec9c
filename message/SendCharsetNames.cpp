/*
 * Looks up a charset name by index, testing for negatives before the unsigned cast.
 */
#include "message/SendCharsetNames.h"


std::string_view SendCharsetNameAt(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= SendCharsetNames.size()) return SendCharsetNames[0];
  return SendCharsetNames[static_cast<std::size_t>(index)];
}

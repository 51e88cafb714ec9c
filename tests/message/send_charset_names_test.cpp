/*
 * Checks which charset name an index gives, and that MimeCharsetTable knows each name in
 * SendCharsetNames.
 */
#include <gtest/gtest.h>

#include <string>

#include "message/MimeCharsetTable.h"
#include "message/SendCharsetNames.h"

namespace vellamora::test {
namespace {

TEST(SendCharsetNames, IndexesGiveTheirNamesAndEveryNameIsAKnownCharset) {
  struct IndexCase {
    std::int32_t index;
    const char* name;
  };
  // Different indexes may share a name, as 6 and 10 do. Indexes -1 and 1000000 give windows-1251,
  // the same name as index 0, instead of failing.
  const IndexCase cases[] = {
      {0, "windows-1251"},  {3, "utf-8"},          {6, "IBM500"},        {10, "IBM500"},
      {5, "IBM437"},        {93, "IBM437"},        {7, "ASMO-708"},      {99, "ASMO-708"},
      {120, "iso-2022-jp"}, {122, "iso-2022-jp"},  {103, "EUC-JP"},      {125, "euc-jp"},
      {140, "utf-7"},       {141, "windows-1251"}, {-1, "windows-1251"}, {1000000, "windows-1251"}};
  for (const auto& c : cases) EXPECT_EQ(SendCharsetNameAt(c.index), c.name) << c.index;
  for (const auto name : SendCharsetNames) EXPECT_TRUE(MimeCharsetTable::Find(name).has_value()) << name;
}

}  // namespace
}  // namespace vellamora::test

#include <gtest/gtest.h>

#include <string>

#include "foundation/AddressTests.h"
#include "support/TestHome.h"

using vellamora::test::TestHome;

TEST(AddressTests, KnownTopLevelDomains) {
  struct Case {
    const char* label;
    bool expected;
  };
  const Case cases[] =
      {
          {"COM", true},       {"Museum", true}, {"ru", true},  {"yoga", true},     {"com.ru", false},
          {"", false},         {nullptr, false}, {"xx", false}, {"\xF0\xF4", true}, {"\xF3\xEA\xF0", true},
          {"\xD0\xD4", false},  // the upper-case Cyrillic spelling is not folded
      };
  for (const auto& c : cases) EXPECT_EQ(IsKnownTopLevelDomain(c.label), c.expected) << (c.label ? c.label : "null");
}

TEST(AddressTests, UrlTexts) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"http://anything at all", true},
      {"https://x", true},
      {"www.example.com", true},     // no slash anywhere
      {"C:\\Data\\book.xls", true},  // no slash either
      {"www.example.com/page.html", true},
      {"my-site.example.com/page", false},  // '-' in the first label
      {"1abc.example.com/page", false},     // the first label starts with a digit
      {"example/page", false},              // one label only
      {"www.example.qqq/page", false},      // not a known domain
      {"/home/user/table.htm", false},      // an empty host
      {"../table.htm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUrlText(c.text), c.expected) << c.text;
}

TEST(AddressTests, EmailAddresses) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"john.smith@mail.example.com", true},
      {"a-b@example.com", true},
      {"user@examplecom", false},
      {"user@example.c", false},
      {"user@example.com ", false},
      {"@example.com", false},
      {"user@.com", false},
      {"user@example.museum", true},  // long top-level domains are addresses
      {"user@example.online", true},
      {"user+tag@example.com", true},  // so are tagged local parts
      {"user@my-company.ru", true},    // and hyphenated domains
      {"us er@example.com", false},
      {std::string(100000, 'a') + "@example.com", false},  // too long to be an address
      {std::string(64, 'a') + "@" + std::string(180, 'b') + ".com", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEmailAddress(c.text), c.expected) << c.text.substr(0, 60);
}

TEST(AddressTests, CleanEmailAddress) {
  TestHome home;
  const wchar_t* plain = L"user@example.com";
  EXPECT_EQ(CleanEmailAddress(plain), plain);

  const wchar_t* withName = CleanEmailAddress(L"user@example.com (John Smith)");
  EXPECT_STREQ(withName, L"user@example.com");
  delete[] withName;

  for (const wchar_t* text : {L"John <user@example.com>", L"John", L"", L" user@example.com"}) {
    const wchar_t* result = CleanEmailAddress(text);
    EXPECT_NE(result, text);
    EXPECT_STREQ(result, L"") << text;
  }
}

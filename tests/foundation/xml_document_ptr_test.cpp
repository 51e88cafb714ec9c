#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "foundation/XmlDocumentPtr.h"

TEST(XmlDocumentPtr, HolderMakesReleasesAndRenewsItsDocument) {
  XmlDocumentPtr holder;
  EXPECT_FALSE(holder);
  holder.Reset();  // an empty holder is left alone
  EXPECT_FALSE(holder);

  ASSERT_EQ(holder.CreateDomDocument(), kXmlOk);
  ASSERT_TRUE(holder);
  EXPECT_FALSE(holder->first_child());
  ASSERT_TRUE(holder->load_string("<document version=\"1.0\"><a/></document>"));

  // The project renews its document this way before every save.
  holder.Reset();
  EXPECT_FALSE(holder);
  ASSERT_EQ(holder.CreateInstance(), kXmlOk);
  EXPECT_FALSE(holder->first_child());

  holder->append_child("x");
  ASSERT_EQ(holder.Recreate(), kXmlOk);
  EXPECT_FALSE(holder->first_child());
}

TEST(XmlDocumentPtr, AttributesAreFoundByNameWithoutTheirPrefix) {
  pugi::xml_document document;
  ASSERT_TRUE(
      document.load_string("<e xmlns:p='urn:p' xmlns:q='urn:q' a='1' p:name='first' q:name='second' Name='upper' "
                           "empty='' text='Привет &amp; &lt;'/><bare/>"));
  pugi::xml_node element = document.child("e");
  struct Case {
    const wchar_t* name;
    std::optional<std::wstring> expected;
  } cases[] = {
      {L"a", L"1"},
      {L"name", L"first"},  // prefixed, and the lower index wins
      {L"Name", L"upper"},
      {L"NAME", std::nullopt},  // letter case counts
      {L"empty", L""},          // present but empty is not missing
      {L"text", L"Привет & <"},
      {L"p:name", std::nullopt},
      {L"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    EXPECT_EQ(GetAttributeTextByName(element, c.name), c.expected);
  }
  EXPECT_EQ(GetAttributeTextByName(document.child("bare"), L"a"), std::nullopt);
  EXPECT_THROW(GetAttributeTextByName(document.child("absent"), L"a"), std::bad_alloc);
}

TEST(XmlDocumentPtr, AppendChildMovesWithinADocumentAndCopiesAcross) {
  XmlDocumentPtr holder;
  holder.CreateDomDocument();
  pugi::xml_node root = holder->append_child("document");
  root.append_child("first");
  pugi::xml_node loose = holder->append_child("settings");
  loose.append_attribute("smtp") = "mail.example.org";

  XmlAppendChild(loose, root);
  EXPECT_FALSE(holder->child("settings"));  // moved, not duplicated
  EXPECT_STREQ(root.last_child().name(), "settings");
  EXPECT_STREQ(root.last_child().attribute("smtp").value(), "mail.example.org");

  pugi::xml_document other;
  other.append_child("rules").append_child("rule");
  XmlAppendChild(other.child("rules"), root);
  EXPECT_TRUE(other.child("rules"));  // the other document keeps its own
  EXPECT_STREQ(root.last_child().name(), "rules");
  EXPECT_TRUE(root.last_child().child("rule"));

  XmlAppendChild(pugi::xml_node(), root);  // nothing to append: nothing happens
  EXPECT_STREQ(root.last_child().name(), "rules");

  pugi::xml_node held = root.first_child();
  ReleaseXmlNode(&held);
  EXPECT_FALSE(held);
  ReleaseXmlNode(nullptr);
}

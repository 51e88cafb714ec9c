/*
 * Exercises CXRegistry, which reads and writes text, numbers and byte blocks by root, key path and
 * value name, all given in narrow characters. Each test makes a TestHome before the registry, then
 * writes values and reads them back through the same object. Some tests also look into
 * GetConfigStore(), where the values appear under wide names, to check what was stored and not
 * only what a read returns. Text and blocks are handed out as arrays the caller frees, while
 * enumerated names are collected inside the registry object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/CXRegistry.h"
#include "foundation/Services.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;

namespace {

constexpr const char* kKey = "Software\\Vellamora";

// Puts the array from ReadString under a unique_ptr, which frees it with delete[]. A null result
// becomes an empty pointer. Checks that expect nullptr call ReadString directly, since there is
// nothing to free.
std::unique_ptr<char[]> Read(CXRegistry& registry, RegistryRoot root, const char* path, const char* name) {
  return std::unique_ptr<char[]>(registry.ReadString(root, path, name));
}

}  // namespace

TEST(CXRegistry, TextsKeepTheirAnsiBytesAndEndInTwoZeroBytes) {
  TestHome home;
  CXRegistry registry;
  const char* russian = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9.xml";  // "Русский.xml" in windows-1251
  registry.WriteString(HKEY_CURRENT_USER, kKey, "LanguageFile", russian);
  registry.WriteString(HKEY_CURRENT_USER, kKey, "Short", "abc");

  auto text = Read(registry, HKEY_CURRENT_USER, kKey, "LanguageFile");
  ASSERT_TRUE(text);
  EXPECT_STREQ(text.get(), russian);
  // The value was written as "Short", so this read also shows that letter case in a value name
  // does not matter.
  auto shortText = Read(registry, HKEY_CURRENT_USER, kKey, "short");
  ASSERT_TRUE(shortText);
  // Five bytes are the three letters and both closing zeros; a string comparison would stop at the
  // first zero.
  EXPECT_EQ(std::memcmp(shortText.get(), "abc\0\0", 5), 0);
  // The store holds real characters, readable by the rest of the program.
  auto stored = GetConfigStore().ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"LanguageFile");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, L"Русский.xml");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(CXRegistry, WrongTypesAndMissingPlacesReadAsNothing) {
  TestHome home;
  CXRegistry registry;
  registry.WriteDword(HKEY_CURRENT_USER, kKey, "MenuType", 3);
  registry.WriteString(HKEY_CURRENT_USER, kKey, "BackupFolder", "/backup");
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {kKey, "MenuType"},              // a number read as text
      {kKey, "Missing"},               // no such value
      {"Software\\Nowhere", "Value"},  // no such key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " / " + c.name);
    EXPECT_EQ(registry.ReadString(HKEY_CURRENT_USER, c.path, c.name), nullptr);
  }
  // A failed number read gives 0, so a caller cannot tell a missing or wrongly typed value from a
  // stored 0.
  EXPECT_EQ(registry.ReadDword(HKEY_CURRENT_USER, kKey, "BackupFolder"), 0);
  EXPECT_EQ(registry.ReadDword(HKEY_CURRENT_USER, kKey, "Missing"), 0);
  EXPECT_EQ(registry.ReadDword(HKEY_CURRENT_USER, "Software\\Nowhere", "MenuType"), 0);
  EXPECT_EQ(registry.ReadDword(HKEY_CURRENT_USER, kKey, "MenuType"), 3);
  EXPECT_EQ(registry.ReadDword(HKEY_LOCAL_MACHINE, kKey, "MenuType"), 0);  // the other hive
}

TEST(CXRegistry, NumbersAreThirtyTwoBitsReadSigned) {
  TestHome home;
  CXRegistry registry;
  registry.WriteDword(HKEY_CURRENT_USER, kKey, "MaxLogInMegs", 0xFFFFFFFFu);
  // All 32 bits set come back as -1 because the result is signed, while the store keeps the
  // unsigned number.
  EXPECT_EQ(registry.ReadDword(HKEY_CURRENT_USER, kKey, "MaxLogInMegs"), -1);
  EXPECT_EQ(GetConfigStore().ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"MaxLogInMegs")->number,
            0xFFFFFFFFu);
}

TEST(CXRegistry, NullAndEmptyValueNamesMeanTheDefaultValue) {
  TestHome home;
  CXRegistry registry;
  // A null name writes the key's default value; the two reads below reach that one value by null
  // and by an empty name.
  registry.WriteString(HKEY_CURRENT_USER, kKey, nullptr, "/opt/vellamora");
  auto byNull = Read(registry, HKEY_CURRENT_USER, kKey, nullptr);
  auto byEmpty = Read(registry, HKEY_CURRENT_USER, kKey, "");
  ASSERT_TRUE(byNull && byEmpty);
  EXPECT_STREQ(byNull.get(), "/opt/vellamora");
  EXPECT_STREQ(byEmpty.get(), "/opt/vellamora");
}

TEST(CXRegistry, TheThreeRootsAreSeparateStores) {
  TestHome home;
  CXRegistry registry;
  registry.WriteString(HKEY_CURRENT_USER, kKey, "Where", "user");
  registry.WriteString(HKEY_LOCAL_MACHINE, kKey, "Where", "machine");
  registry.WriteString(HKEY_CLASSES_ROOT, ".vdx", nullptr, "Vellamora.Project");
  EXPECT_STREQ(Read(registry, HKEY_CURRENT_USER, kKey, "Where").get(), "user");
  EXPECT_STREQ(Read(registry, HKEY_LOCAL_MACHINE, kKey, "Where").get(), "machine");
  EXPECT_STREQ(Read(registry, HKEY_CLASSES_ROOT, ".vdx", "").get(), "Vellamora.Project");
  // This path was written under the classes root only, and a lookup from the user's root does not
  // fall through to it.
  EXPECT_EQ(registry.ReadString(HKEY_CURRENT_USER, ".vdx", ""), nullptr);
  // The machine's values are in the machine's file, not the user's.
  EXPECT_EQ(GetConfigStore().ReadValue(Hive::LocalMachine, L"Software\\Vellamora", L"Where")->text, L"machine");
}

TEST(CXRegistry, SubKeyEnumerationReplacesTheNamesEachTime) {
  TestHome home;
  CXRegistry registry;
  // Writing below missing keys makes every key on the way.
  registry.WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\SQLite3", "Driver", "libsqlite3odbc.so");
  registry.WriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\MariaDB", "UsageCount", 1);
  registry.CreateKey(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\mysql");

  EXPECT_EQ(registry.EnumSubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI"), 2);
  // Names come in the order their keys were written, not sorted.
  EXPECT_EQ(registry.SubKeyNames(), (std::vector<std::string>{"SQLite3", "MariaDB"}));
  EXPECT_EQ(registry.EnumSubKeys(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services"), 1);
  EXPECT_EQ(registry.SubKeyNames(), (std::vector<std::string>{"mysql"}));
  EXPECT_EQ(registry.EnumSubKeys(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\mysql"), 0);
  EXPECT_TRUE(registry.SubKeyNames().empty());
  // Fills the list with ODBC first, so that the empty list after the missing key proves that a
  // failed enumeration clears old names too.
  registry.EnumSubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE");
  EXPECT_EQ(registry.EnumSubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing"), 0);
  EXPECT_TRUE(registry.SubKeyNames().empty());
}

TEST(CXRegistry, ValueEnumerationAppendsAndValuesCanBeDeleted) {
  TestHome home;
  CXRegistry registry;
  registry.WriteDword(HKEY_CURRENT_USER, "Software\\A", "one", 1);
  registry.WriteString(HKEY_CURRENT_USER, "Software\\A", "two", "2");
  registry.WriteDword(HKEY_CURRENT_USER, "Software\\B", "three", 3);
  EXPECT_EQ(registry.EnumValues(HKEY_CURRENT_USER, "Software\\A"), 2);
  // The return value counts this call alone, while the name list grows from two entries to three.
  // Sub key names, in contrast, are replaced by each call.
  EXPECT_EQ(registry.EnumValues(HKEY_CURRENT_USER, "Software\\B"), 1);
  EXPECT_EQ(registry.ValueNames(), (std::vector<std::string>{"one", "two", "three"}));
  registry.DeleteValue(HKEY_CURRENT_USER, "Software\\A", "one");
  EXPECT_EQ(registry.ReadDword(HKEY_CURRENT_USER, "Software\\A", "one"), 0);
  EXPECT_EQ(registry.EnumValues(HKEY_CURRENT_USER, "Software\\A"), 1);
}

TEST(CXRegistry, AFailedTextWriteIsShownAndAFailedNumberWriteIsNot) {
  TestHome home;
  // A file where the settings folder should be: nothing can be written there.
  test::WriteFileBytes(home.Root() / "blocked", "not a folder");
  RegistryStore store({{Hive::CurrentUser, home.Root() / "blocked" / "registry.xml"}});
  // Swaps in the failing store but keeps the test home's other services, so messages still arrive
  // at home.Notifications(). The store is declared before the registry and therefore outlives it.
  InstallServices({&home.Notifications(), &store, &home.TestPaths(), &home.TestClock()});

  CXRegistry registry;
  registry.WriteDword(HKEY_CURRENT_USER, kKey, "MenuType", 1);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  registry.WriteString(HKEY_CURRENT_USER, kKey, "LanguageFile", "english.xml");
  auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, L"Register error");
  EXPECT_EQ(messages[0].flags, kBoxOk | kIconError);
  EXPECT_FALSE(messages[0].text.empty());
}

TEST(CXRegistry, ByteBlocksReadBackWithTheirExactSize) {
  TestHome home;
  CXRegistry registry;
  // Zero bytes stand at both ends, so the size cannot come from a search for a terminator and has
  // to be kept with the block.
  const unsigned char key[] = {0x00, 0x7F, 0xAB, 0x00};
  registry.WriteBinary(HKEY_CURRENT_USER, "Software\\Vellamora\\Blocks", "Key", key, sizeof key);
  // Starts at a value no read here gives, so a matching size proves that the call wrote it.
  std::uint32_t size = 99;
  std::unique_ptr<unsigned char[]> read(
      registry.ReadBinary(HKEY_CURRENT_USER, "Software\\Vellamora\\Blocks", "Key", &size));
  ASSERT_TRUE(read);
  ASSERT_EQ(size, sizeof key);
  EXPECT_EQ(std::memcmp(read.get(), key, sizeof key), 0);
  EXPECT_EQ(GetConfigStore().ReadValue(Hive::CurrentUser, L"Software\\Vellamora\\Blocks", L"Key")->type,
            ConfigValue::Type::Binary);

  // A block of 0 bytes is a real value: the read gives a non-null array and size 0, whereas a
  // missing block gives a null pointer.
  registry.WriteBinary(HKEY_CURRENT_USER, kKey, "Empty", key, 0);
  size = 99;
  std::unique_ptr<unsigned char[]> empty(registry.ReadBinary(HKEY_CURRENT_USER, kKey, "Empty", &size));
  EXPECT_TRUE(empty);
  EXPECT_EQ(size, 0u);

  // Other types, missing values and null bytes give nothing.
  registry.WriteString(HKEY_CURRENT_USER, kKey, "Text", "abc");
  registry.WriteDword(HKEY_CURRENT_USER, kKey, "Number", 1);
  registry.WriteBinary(HKEY_CURRENT_USER, kKey, "Null", nullptr, 4);
  for (const char* name : {"Text", "Number", "Missing", "Null"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(registry.ReadBinary(HKEY_CURRENT_USER, kKey, name), nullptr);
  }
  EXPECT_EQ(registry.ReadString(HKEY_CURRENT_USER, "Software\\Vellamora\\Blocks", "Key"), nullptr);
  EXPECT_EQ(registry.ReadDword(HKEY_CURRENT_USER, "Software\\Vellamora\\Blocks", "Key"), 0);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// DeleteKey returns 0 on success and another number on failure. A key with sub keys is refused and
// keeps its value, so a tree has to be removed from the deepest key upwards.
TEST(CXRegistry, DeleteKeyRemovesOnlyAKeyWithoutSubKeys) {
  TestHome home;
  CXRegistry registry;
  registry.WriteString(HKEY_CLASSES_ROOT, ".vdx\\shell\\open\\command", nullptr, "vellamora \"%1\"");
  registry.WriteString(HKEY_CLASSES_ROOT, ".vdx", nullptr, "Vellamora.Project");
  EXPECT_NE(registry.DeleteKey(HKEY_CLASSES_ROOT, ".vdx"), 0);
  EXPECT_STREQ(Read(registry, HKEY_CLASSES_ROOT, ".vdx", nullptr).get(), "Vellamora.Project");
  EXPECT_EQ(registry.DeleteKey(HKEY_CLASSES_ROOT, ".vdx\\shell\\open\\command"), 0);
  EXPECT_EQ(registry.ReadString(HKEY_CLASSES_ROOT, ".vdx\\shell\\open\\command", nullptr), nullptr);
  // A count of 0 would also fit a missing key; the successful delete of open further down shows
  // that the parent stayed.
  EXPECT_EQ(registry.EnumSubKeys(HKEY_CLASSES_ROOT, ".vdx\\shell\\open"), 0);
  EXPECT_NE(registry.DeleteKey(HKEY_CLASSES_ROOT, ".vdx\\shell\\open\\command"), 0);  // already gone
  // A root outside the three used in these tests is refused, although .vdx still exists under the
  // classes root.
  EXPECT_NE(registry.DeleteKey(static_cast<RegistryRoot>(0x80000005u), ".vdx"), 0);
  EXPECT_EQ(registry.DeleteKey(HKEY_CLASSES_ROOT, ".vdx\\shell\\open"), 0);
  EXPECT_EQ(registry.DeleteKey(HKEY_CLASSES_ROOT, ".vdx\\shell"), 0);
  // The key still has its default value here: values do not block a deletion, only sub keys do.
  EXPECT_EQ(registry.DeleteKey(HKEY_CLASSES_ROOT, ".vdx"), 0);
  EXPECT_FALSE(GetConfigStore().KeyExists(Hive::ClassesRoot, L".vdx"));
}

/*
 * Checks a registry-like store of typed values that keeps one XML file per hive, plus the
 * temporary home these tests run in. The usual pattern is to write through one RegistryStore and
 * then build a second one on the same paths, so a value that comes back must have passed through
 * the disk and not just through memory. Other tests put a broken file, a hand-edited file or a
 * symbolic link in place before the store is built, to pin down how it treats things it did not
 * write. The TestHome comes first in those tests because the file paths are derived from its root.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;

namespace {

// Only builds the two paths and creates nothing. The hives get different files, so a mix-up
// between them shows as a wrong value.
std::map<Hive, std::filesystem::path> FilesOf(const TestHome& home) {
  return {{Hive::CurrentUser, home.Root() / "config" / "registry.xml"},
          {Hive::LocalMachine, home.Root() / "etc" / "registry.xml"}};
}

}  // namespace

TEST(RegistryStore, ValuesSurviveReopeningTheFiles) {
  TestHome home;
  // XML does not carry this text unaided. Parsers turn a raw tab or line break in an attribute
  // into a blank, the quotes and angle brackets are markup, and XML 1.0 has no way at all to write
  // the character U+0001. The blanks at both ends would be lost to trimming. The hexadecimal
  // escape ends at the blank after it; a hexadecimal digit there would be read as part of the
  // number.
  const std::wstring awkward = L"  lead\ttab\r\nline \"q\" <a>&amp; \x0001 Привет  ";
  {
    // The inner block destroys this store before the files are opened again.
    RegistryStore store(FilesOf(home));
    ASSERT_TRUE(store.WriteValue(Hive::CurrentUser, L"Software\\Vellamora", L"Text", ConfigValue::String(awkward)));
    // The largest 32-bit value: a number parsed as signed would fail or change here.
    ASSERT_TRUE(
        store.WriteValue(Hive::CurrentUser, L"Software\\Vellamora", L"Number", ConfigValue::Dword(0xFFFFFFFFu)));
    // The same key and name in the other hive, with another number. Reading back 7 there and
    // 0xFFFFFFFF here shows the hives stay apart.
    ASSERT_TRUE(store.WriteValue(Hive::LocalMachine, L"Software\\Vellamora", L"Number", ConfigValue::Dword(7)));
  }
  RegistryStore reopened(FilesOf(home));
  // The key path and the value name are both spelled in another case than when written, since
  // lookups ignore case.
  auto text = reopened.ReadValue(Hive::CurrentUser, L"software\\VELLAMORA", L"text");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->type, ConfigValue::Type::String);
  EXPECT_EQ(text->text, awkward);
  auto number = reopened.ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"Number");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->type, ConfigValue::Type::Dword);
  EXPECT_EQ(number->number, 0xFFFFFFFFu);
  EXPECT_EQ(reopened.ReadValue(Hive::LocalMachine, L"Software\\Vellamora", L"Number")->number, 7u);
  // A missing value in an existing key and a value in a missing key both give an empty optional,
  // not an error.
  EXPECT_FALSE(reopened.ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"Missing"));
  EXPECT_FALSE(reopened.ReadValue(Hive::CurrentUser, L"Software\\Other", L"Text"));
}

TEST(RegistryStore, SubKeysAndValueNamesKeepTheirOrder) {
  TestHome home;
  RegistryStore store(FilesOf(home));
  ASSERT_TRUE(store.CreateKey(Hive::CurrentUser, L"Software\\ODBC\\B"));
  ASSERT_TRUE(store.CreateKey(Hive::CurrentUser, L"Software\\ODBC\\A"));
  ASSERT_TRUE(store.CreateKey(Hive::CurrentUser, L"software\\odbc\\b"));  // same key, any case
  // Creation order, not alphabetical order: B was made before A. Creating B again under another
  // spelling succeeds, adds no third entry, and leaves the first spelling in the list.
  EXPECT_EQ(store.SubKeys(Hive::CurrentUser, L"Software\\ODBC"), (std::vector<std::wstring>{L"B", L"A"}));
  EXPECT_TRUE(store.SubKeys(Hive::CurrentUser, L"Software\\Missing").empty());
  store.WriteValue(Hive::CurrentUser, L"Software", L"z", ConfigValue::Dword(1));
  store.WriteValue(Hive::CurrentUser, L"Software", L"a", ConfigValue::Dword(2));
  EXPECT_EQ(store.ValueNames(Hive::CurrentUser, L"Software"), (std::vector<std::wstring>{L"z", L"a"}));
  // DeleteValue ignores case and reports whether there was anything to delete. "Z" removes "z", so
  // the second call finds nothing.
  EXPECT_TRUE(store.DeleteValue(Hive::CurrentUser, L"Software", L"Z"));
  EXPECT_FALSE(store.DeleteValue(Hive::CurrentUser, L"Software", L"z"));
  EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, L"Software\\ODBC\\A"));
  EXPECT_FALSE(store.KeyExists(Hive::CurrentUser, L"Software\\ODBC\\C"));
}

TEST(RegistryStore, AnUnreadableFileIsKeptAsideNotOverwritten) {
  TestHome home;
  auto files = FilesOf(home);
  // XML cut off inside a tag, so the parser cannot accept it.
  const std::string broken = "<registry><key name=\"Software\"";
  test::WriteFileBytes(files[Hive::CurrentUser], broken);
  RegistryStore store(files);
  // The broken file counts as having no values, and it does not block the write that follows. By
  // the end of that write the old bytes must lie beside the new file, under its name plus
  // ".unreadable", so the user's data can still be recovered by hand.
  EXPECT_FALSE(store.ReadValue(Hive::CurrentUser, L"Software", L"x"));
  ASSERT_TRUE(store.WriteValue(Hive::CurrentUser, L"Software", L"x", ConfigValue::Dword(3)));
  auto kept = files[Hive::CurrentUser];
  kept += ".unreadable";
  EXPECT_EQ(test::ReadFileBytes(kept), broken);
  EXPECT_EQ(RegistryStore(files).ReadValue(Hive::CurrentUser, L"Software", L"x")->number, 3u);
}

TEST(RegistryStore, ANamePlantedWhereTheNewFileIsWrittenIsNeitherFollowedNorUsed) {
  TestHome home;
  auto files = FilesOf(home);
  const std::filesystem::path file = files[Hive::CurrentUser];
  // The folder has to exist before the link can be made in it.
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path victim = home.Root() / "victim.txt";
  test::WriteFileBytes(victim, "keep me");
  // Whoever can write into the folder may guess a name made from the process id.
  const std::string guessed = file.string() + ".tmp." + std::to_string(::getpid());
  // For process 1234 the link is named registry.xml.tmp.1234 and points at the victim file.
  // Opening that name for writing would replace "keep me", and renaming it into place would make
  // the registry file itself a link. The checks below cover both.
  std::filesystem::create_symlink(victim, guessed);
  RegistryStore store(files);
  ASSERT_TRUE(store.WriteValue(Hive::CurrentUser, L"Software", L"Secret", ConfigValue::String(L"value")));
  EXPECT_EQ(test::ReadFileBytes(victim), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  // The mask keeps the read, write and execute bits of owner, group and others. What remains must
  // be exactly 0600, as stored values may be private.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(RegistryStore(files).ReadValue(Hive::CurrentUser, L"Software", L"Secret")->text, L"value");
}

TEST(RegistryStore, WithoutFilesItKeepsValuesInMemory) {
  RegistryStore store;
  // With no file map there is no path to save to, yet the write has to report success and the same
  // object has to return the value.
  ASSERT_TRUE(store.WriteValue(Hive::LocalMachine, L"K", L"v", ConfigValue::String(L"x")));
  EXPECT_EQ(store.ReadValue(Hive::LocalMachine, L"K", L"v")->text, L"x");
}

TEST(TestHome, PointsTheProgramAwayFromTheRealHome) {
  TestHome home;
  EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), (home.Root() / "data").string());
  EXPECT_EQ(std::string(std::getenv("TMPDIR")), (home.Root() / "tmp").string());
  EnvironmentPaths paths;
  EXPECT_EQ(paths.DataRoot(), home.Root() / "data" / "Vellamora");
  // The data folder must already exist here, as a missing path has no permission bits, and it must
  // be open to its owner alone (0700).
  EXPECT_EQ(std::filesystem::status(paths.DataRoot()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // The folder name is lower case here but capitalised under the data root; on a case-sensitive
  // file system the two spellings are different names.
  EXPECT_EQ(paths.ConfigRoot(), home.Root() / "config" / "vellamora");
  // Compares addresses: code that asks for the global notifier must reach the very object the test
  // can inspect.
  EXPECT_EQ(&GetNotifier(), &home.Notifications());
}

TEST(RegistryStore, ByteBlocksAreKeptAsHexadecimalTextAndReadBack) {
  TestHome home;
  auto files = FilesOf(home);
  // One of each byte value, so both hexadecimal digits take all 16 forms on the way out and back.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  {
    RegistryStore store(files);
    ASSERT_TRUE(store.WriteValue(Hive::CurrentUser, L"Software", L"Key", ConfigValue::Binary({0x00, 0x7F, 0xAB})));
    ASSERT_TRUE(store.WriteValue(Hive::CurrentUser, L"Software", L"All", ConfigValue::Binary(all)));
    // An empty block must come back as a present value of type Binary with no bytes, which differs
    // from a missing value.
    ASSERT_TRUE(store.WriteValue(Hive::CurrentUser, L"Software", L"Empty", ConfigValue::Binary({})));
  }
  const std::string file = test::ReadFileBytes(files[Hive::CurrentUser]);
  // Two upper-case digits per byte with the leading zero kept: 00 7F AB becomes 007FAB. The file
  // text is printed if the search fails.
  EXPECT_NE(file.find("name=\"Key\" type=\"binary\" data=\"007FAB\""), std::string::npos) << file;
  RegistryStore reopened(files);
  auto key = reopened.ReadValue(Hive::CurrentUser, L"Software", L"Key");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->type, ConfigValue::Type::Binary);
  EXPECT_EQ(key->bytes, (std::vector<std::uint8_t>{0x00, 0x7F, 0xAB}));
  EXPECT_EQ(reopened.ReadValue(Hive::CurrentUser, L"Software", L"All")->bytes, all);
  auto empty = reopened.ReadValue(Hive::CurrentUser, L"Software", L"Empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->type, ConfigValue::Type::Binary);
  EXPECT_TRUE(empty->bytes.empty());
  // A block written over a text turns the value into a block.
  ASSERT_TRUE(reopened.WriteValue(Hive::CurrentUser, L"Software", L"Key", ConfigValue::String(L"t")));
  ASSERT_TRUE(reopened.WriteValue(Hive::CurrentUser, L"Software", L"Key", ConfigValue::Binary({1})));
  // The value was three bytes, then a text, then one byte. Finding exactly {1} shows nothing of
  // the earlier forms is left.
  EXPECT_EQ(RegistryStore(files).ReadValue(Hive::CurrentUser, L"Software", L"Key")->bytes,
            (std::vector<std::uint8_t>{1}));
}

TEST(RegistryStore, AHandEditedBlockThatIsNotHexadecimalReadsAsMissing) {
  TestHome home;
  auto files = FilesOf(home);
  // "ABC" leaves half a byte over and "0G" holds a character that is no hexadecimal digit. Both
  // stand before a good value, so the last check also shows that a bad value does not spoil the
  // rest of the file. Lower-case digits are accepted although the store writes upper case.
  test::WriteFileBytes(files[Hive::CurrentUser],
                       "<registry hive=\"HKEY_CURRENT_USER\"><key name=\"K\">"
                       "<value name=\"odd\" type=\"binary\" data=\"ABC\"/>"
                       "<value name=\"letters\" type=\"binary\" data=\"0G\"/>"
                       "<value name=\"lower\" type=\"binary\" data=\"ab0f\"/>"
                       "</key></registry>");
  RegistryStore store(files);
  EXPECT_FALSE(store.ReadValue(Hive::CurrentUser, L"K", L"odd"));
  EXPECT_FALSE(store.ReadValue(Hive::CurrentUser, L"K", L"letters"));
  EXPECT_EQ(store.ReadValue(Hive::CurrentUser, L"K", L"lower")->bytes, (std::vector<std::uint8_t>{0xAB, 0x0F}));
}

TEST(RegistryStore, DeletingAKeyTakesItsValuesAndSparesKeysWithSubkeys) {
  TestHome home;
  auto files = FilesOf(home);
  RegistryStore store(files);
  // Writing a value creates the keys on its path, so no CreateKey call is needed.
  ASSERT_TRUE(store.WriteValue(Hive::CurrentUser, L"Software\\Vellamora\\Recent", L"1", ConfigValue::String(L"a")));
  ASSERT_TRUE(store.WriteValue(Hive::CurrentUser, L"Software\\Vellamora", L"MenuType", ConfigValue::Dword(2)));

  // Results are errno codes, 0 for success. The subkey Recent is what blocks the deletion; the
  // value MenuType does not, as the later deletion of the same key shows.
  EXPECT_EQ(store.DeleteKey(Hive::CurrentUser, L"Software\\Vellamora"), ENOTEMPTY);
  EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, L"Software\\Vellamora\\Recent"));
  EXPECT_EQ(store.DeleteKey(Hive::CurrentUser, L"software\\vellamora\\RECENT"), 0);
  EXPECT_FALSE(store.KeyExists(Hive::CurrentUser, L"Software\\Vellamora\\Recent"));
  EXPECT_EQ(store.DeleteKey(Hive::CurrentUser, L"Software\\Vellamora\\Recent"), ENOENT);
  // An empty path and a lone backslash name no key below the hive, so the hive itself cannot be
  // deleted this way.
  EXPECT_EQ(store.DeleteKey(Hive::CurrentUser, L""), EINVAL);
  EXPECT_EQ(store.DeleteKey(Hive::CurrentUser, L"\\"), EINVAL);
  // The deletion is on disk; the parent and its values stay.
  RegistryStore reopened(files);
  EXPECT_FALSE(reopened.KeyExists(Hive::CurrentUser, L"Software\\Vellamora\\Recent"));
  EXPECT_EQ(reopened.ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"MenuType")->number, 2u);
  EXPECT_EQ(reopened.DeleteKey(Hive::CurrentUser, L"Software\\Vellamora"), 0);
  EXPECT_FALSE(RegistryStore(files).KeyExists(Hive::CurrentUser, L"Software\\Vellamora"));
  // Deleting a key leaves its parent in place, even when that was the parent's last subkey.
  EXPECT_TRUE(RegistryStore(files).KeyExists(Hive::CurrentUser, L"Software"));
}

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foundation/CXRegistry.h"
#include "platform/Utf8.h"
#include "project/PasswordFiles.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::ReadFileBytes;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

using vellamora::test::WidePath;

unsigned Mode(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

}  // namespace

TEST(PasswordFiles, ReadFilesMadeOnWindows) {
  // Password files as the earlier program wrote them under the default key.
  TestHome home;
  const struct {
    std::string bytes;
    std::wstring password;
  } cases[] = {
      {"\xA8\xBA\x2C\xC0\x01\x4C\xC6\xD5", L"Secret1"},
      {"\x96\x7A\x25\x52\xD3\x61\xC7\xCE\xAC\x20\xB1\x27\x32\x61\x98\xFC", L"Пароль-2024"},  // windows-1251
  };
  for (const auto& c : cases) {
    const auto file = home.Root() / "password.ps";
    WriteFileBytes(file, c.bytes);
    std::wstring password = L"old";
    EXPECT_EQ(ReadPasswordFile(WidePath(file), password), 1);
    EXPECT_EQ(password, c.password);
    // And the same bytes are written back.
    ASSERT_EQ(WritePasswordFile(WidePath(file), c.password), 1);
    EXPECT_EQ(ReadFileBytes(file), c.bytes);
  }
}

TEST(PasswordFiles, RoundTripSizesAndPrivateMode) {
  TestHome home;
  const struct {
    std::wstring password;
    std::size_t fileSize;
  } cases[] = {{L"a", 8}, {L"12345678", 8}, {L"123456789", 16}, {L"пароль с пробелом ", 24}};
  const auto file = home.Root() / "docs" / "passwordPOP3.ps";
  std::filesystem::create_directories(file.parent_path());
  WriteFileBytes(file, "left by someone");
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  for (const auto& c : cases) {
    ASSERT_EQ(WritePasswordFile(WidePath(file), c.password), 1);
    EXPECT_EQ(std::filesystem::file_size(file), c.fileSize);
    EXPECT_EQ(Mode(file), 0600u);
    std::wstring read;
    EXPECT_EQ(ReadPasswordFile(WidePath(file), read), 1);
    EXPECT_EQ(read, c.password);
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(PasswordFiles, AnEmptiedPasswordRemovesItsFile) {
  TestHome home;
  const auto file = home.Root() / "password.ps";
  ASSERT_EQ(WritePasswordFile(WidePath(file), L"secret"), 1);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(WritePasswordFile(WidePath(file), L""), 1);
  EXPECT_FALSE(std::filesystem::exists(file));
  // So the next read leaves the (empty) password alone instead of bringing the old one back.
  std::wstring password;
  EXPECT_EQ(ReadPasswordFile(WidePath(file), password), 0);
  EXPECT_EQ(password, L"");
  EXPECT_EQ(WritePasswordFile(WidePath(file), L""), 1);  // nothing to remove is no failure
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(PasswordFiles, TheKeysAreSettingsWithTheOldDefaults) {
  TestHome home;
  EXPECT_EQ(PasswordFileKey(), "Tqwzylp5820419376Rmuvbkah046k2x");
  EXPECT_EQ(ApiKeyCipherKey(), "QmcPwnKrzLoTbhEjy");
  const auto file = home.Root() / "password.ps";
  ASSERT_EQ(WritePasswordFile(WidePath(file), L"Secret1"), 1);
  const std::string underDefault = ReadFileBytes(file);

  CXRegistry registry;
  registry.WriteString(HKEY_CURRENT_USER, "Software\\Vellamora", "PasswordFileKey", "another key");
  EXPECT_EQ(PasswordFileKey(), "another key");
  std::wstring password;
  ASSERT_EQ(ReadPasswordFile(WidePath(file), password), 1);
  EXPECT_NE(password, L"Secret1");  // a file reads back only under its own key
  ASSERT_EQ(WritePasswordFile(WidePath(file), L"Secret1"), 1);
  EXPECT_NE(ReadFileBytes(file), underDefault);
  ASSERT_EQ(ReadPasswordFile(WidePath(file), password), 1);
  EXPECT_EQ(password, L"Secret1");
}

TEST(PasswordFiles, ApiKeyProtectedFormIsUpperCaseHex) {
  TestHome home;
  // Made with the default key as the earlier program did.
  EXPECT_EQ(EncryptApiKey(L"abc-api-key"), L"23BB61A5FE92C9BE01446DE7E79B50AF");
  EXPECT_EQ(DecryptApiKey(L"23BB61A5FE92C9BE01446DE7E79B50AF"), L"abc-api-key");
  EXPECT_EQ(EncryptApiKey(L""), L"");
  EXPECT_EQ(DecryptApiKey(L""), L"");
}

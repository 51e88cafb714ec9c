/*
 * Carries narrow-text calls over to the process-wide configuration store. Each call first maps its
 * root to a hive and stops there when the root is unknown, then widens the path and names for the
 * store. Single values pass through the ReadValue and WriteValue helpers, and the reading methods
 * check the stored type before they hand a value out. No key stays open between calls, so they
 * need no particular order. The two lists of found names are all the state an object keeps.
 */
#include "foundation/CXRegistry.h"
#include "foundation/ProgramTexts.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "foundation/CodePages.h"
#include "foundation/CXLockManager.h"
#include "foundation/FailureReports.h"
#include "foundation/Services.h"

using vellamora::ConfigValue;
using vellamora::Hive;

namespace {

// The enum has a fixed 32-bit base, so a cast can bring in numbers other than these three. They
// give an empty result, which callers must test before they use the hive.
std::optional<Hive> HiveOf(RegistryRoot root) {
  switch (root) {
    case HKEY_CURRENT_USER: return Hive::CurrentUser;
    case HKEY_LOCAL_MACHINE: return Hive::LocalMachine;
    case HKEY_CLASSES_ROOT: return Hive::ClassesRoot;
  }
  return std::nullopt;
}

// Names and texts of the store are wide; callers hand them in the ANSI code page.
std::wstring Widen(const char* text) {
  // A count of 0 converts up to the zero byte and page 0 is the ANSI one. A null text gives a null
  // buffer and so an empty string, which is how a null value name comes to mean the default value.
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(text, 0, 0));
  return wide ? std::wstring(wide.get()) : std::wstring();
}
std::string Narrow(const std::wstring& text) {
  // An empty text also comes back as a null buffer here, hence the test. The text goes in by
  // c_str(), so it ends at its first zero character.
  std::unique_ptr<char[]> narrow(WideToMultiByteAlloc(text.c_str(), 0, 0));
  return narrow ? std::string(narrow.get()) : std::string();
}

// An unknown root and a missing value look the same to the caller: both are empty.
std::optional<ConfigValue> ReadValue(RegistryRoot root, const char* path, const char* valueName) {
  auto hive = HiveOf(root);
  if (!hive) return std::nullopt;
  return vellamora::GetConfigStore().ReadValue(*hive, Widen(path), Widen(valueName));
}

// Writes a value; on failure gives the cause as the system words it, when there is one.
bool WriteValue(RegistryRoot root, const char* path, const char* valueName, const ConfigValue& value,
                int* cause = nullptr) {
  auto hive = HiveOf(root);
  if (!hive) {
    if (cause) *cause = EINVAL;
    return false;
  }
  // Cleared first, so that an error left by some earlier call is not taken for the cause of this
  // one.
  errno = 0;
  bool written = vellamora::GetConfigStore().WriteValue(*hive, Widen(path), Widen(valueName), value);
  if (cause) *cause = errno;
  return written;
}

}  // namespace

CXRegistry::CXRegistry() = default;
CXRegistry::~CXRegistry() = default;

// An empty text value gives a block of two zero bytes rather than null, so the caller can tell it
// from a missing one. "abc" gives five bytes: the three letters and two zeros.
char* CXRegistry::ReadString(RegistryRoot root, const char* path, const char* valueName) {
  auto value = ReadValue(root, path, valueName);
  if (!value || value->type != ConfigValue::Type::String) return nullptr;
  const std::string text = Narrow(value->text);
  char* block;
  {
    // The inner scope holds the lock for the allocation alone; reading and converting come before
    // it, copying after.
    XLockGuard guard(2);
    // The text, its own zero byte and one more, as a value stored with its zero reads back.
    block = new char[text.size() + 2]();
  }
  std::memcpy(block, text.data(), text.size());
  return block;
}

void CXRegistry::WriteString(RegistryRoot root, const char* path, const char* valueName, const char* text) {
  int cause = 0;
  if (WriteValue(root, path, valueName, ConfigValue::String(Widen(text)), &cause)) return;
  // A cause of 0 means the system gave no reason, so the message stays empty and the program's own
  // text takes its place.
  std::wstring message = cause ? Widen(std::strerror(cause)) : std::wstring();
  if (message.empty()) message = vellamora::GetProgramText(vellamora::ProgramText::kSettingsNotWritten);
  vellamora::ReportFailure(vellamora::SettingsFailure{message});
}

std::int32_t CXRegistry::ReadDword(RegistryRoot root, const char* path, const char* valueName) {
  auto value = ReadValue(root, path, valueName);
  // A stored 0 and a missing value give the same result. Numbers from 0x80000000 up come back
  // negative: 0xFFFFFFFF reads as -1.
  if (!value || value->type != ConfigValue::Type::Dword) return 0;
  return static_cast<std::int32_t>(value->number);
}

void CXRegistry::WriteDword(RegistryRoot root, const char* path, const char* valueName, std::uint32_t value) {
  WriteValue(root, path, valueName, ConfigValue::Dword(value));
}

std::int32_t CXRegistry::EnumSubKeys(RegistryRoot root, const char* path) {
  // Emptied before the root is checked, so an unknown root leaves no names of an earlier key
  // behind.
  subKeyNames_.clear();
  auto hive = HiveOf(root);
  if (!hive) return 0;
  for (const auto& name : vellamora::GetConfigStore().SubKeys(*hive, Widen(path))) subKeyNames_.push_back(Narrow(name));
  return static_cast<std::int32_t>(subKeyNames_.size());
}

std::int32_t CXRegistry::EnumValues(RegistryRoot root, const char* path) {
  auto hive = HiveOf(root);
  if (!hive) return 0;
  const auto names = vellamora::GetConfigStore().ValueNames(*hive, Widen(path));
  for (const auto& name : names) valueNames_.push_back(Narrow(name));
  // Counts this call's names, not the whole list. With three names already kept and two found, the
  // result is 2 and the new names stand at indexes 3 and 4.
  return static_cast<std::int32_t>(names.size());
}

unsigned char* CXRegistry::ReadBinary(RegistryRoot root, const char* path, const char* valueName, std::uint32_t* size) {
  auto value = ReadValue(root, path, valueName);
  if (!value || value->type != ConfigValue::Type::Binary) return nullptr;
  // A value of no bytes still gives a non-null block that the caller must free. On a null return
  // *size keeps its old content.
  auto* block = new unsigned char[value->bytes.size()];
  if (!value->bytes.empty()) std::memcpy(block, value->bytes.data(), value->bytes.size());
  if (size) *size = static_cast<std::uint32_t>(value->bytes.size());
  return block;
}

void CXRegistry::WriteBinary(RegistryRoot root, const char* path, const char* valueName, const void* bytes,
                             std::uint32_t count) {
  // Null with a count of 0 passes this test and stores an empty byte block.
  if (bytes == nullptr && count > 0) return;
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  WriteValue(root, path, valueName, ConfigValue::Binary(std::vector<std::uint8_t>(first, first + count)));
}

std::int32_t CXRegistry::DeleteKey(RegistryRoot root, const char* path) {
  auto hive = HiveOf(root);
  if (!hive) return EINVAL;
  return vellamora::GetConfigStore().DeleteKey(*hive, Widen(path));
}

void CXRegistry::CreateKey(RegistryRoot root, const char* path) {
  if (auto hive = HiveOf(root)) vellamora::GetConfigStore().CreateKey(*hive, Widen(path));
}

void CXRegistry::DeleteValue(RegistryRoot root, const char* path, const char* valueName) {
  if (auto hive = HiveOf(root)) vellamora::GetConfigStore().DeleteValue(*hive, Widen(path), Widen(valueName));
}

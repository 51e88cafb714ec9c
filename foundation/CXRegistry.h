#pragma once
// The program's door to its settings store: text, 32-bit number and byte-block
// values and the sub-keys of a key, named afresh by a root and a key path on every call.
// Key paths, value names and texts are narrow texts in the ANSI code page.
#include <cstdint>
#include <string>
#include <vector>

// The predefined roots callers name their keys under. The numbers are the
// classic handle values, so a root kept as a number elsewhere still reads the same.
enum RegistryRoot : std::uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
};

class CXRegistry {
 public:
  CXRegistry();
  ~CXRegistry();
  CXRegistry(const CXRegistry&) = delete;
  CXRegistry& operator=(const CXRegistry&) = delete;

  // A null or empty value name means the key's default value.

  // The text of a text value as a new[] block ending in two zero bytes, freed
  // by the caller with delete[]; null when the key or value is missing or the
  // value is a number.
  char* ReadString(RegistryRoot root, const char* path, const char* valueName);
  // Creates the key and the keys above it when missing. A failure is
  // reported (foundation/FailureReports.h) and shown to the user in a box
  // captioned "Register error"; the caller learns nothing.
  void WriteString(RegistryRoot root, const char* path, const char* valueName, const char* text);
  // The number value; 0 when the key or value is missing or the value is a text.
  std::int32_t ReadDword(RegistryRoot root, const char* path, const char* valueName);
  // Creates the key when missing; failures are not reported.
  void WriteDword(RegistryRoot root, const char* path, const char* valueName, std::uint32_t value);

  // Replaces the sub-key names with those of the key's direct sub-keys, in the
  // store's order; returns their number (0 for a missing key).
  std::int32_t EnumSubKeys(RegistryRoot root, const char* path);
  // Appends the names of the key's values to the value names; returns how many were appended.
  std::int32_t EnumValues(RegistryRoot root, const char* path);

  // The bytes of a byte-block value in a new[] block of exactly their size,
  // freed by the caller with delete[]; *size, when asked for, gets their
  // number. Null when the key or value is missing or the value is of another type.
  unsigned char* ReadBinary(RegistryRoot root, const char* path, const char* valueName, std::uint32_t* size = nullptr);
  // Creates the key when missing and stores the bytes as a byte-block value;
  // failures are not reported. Null bytes store nothing.
  void WriteBinary(RegistryRoot root, const char* path, const char* valueName, const void* bytes, std::uint32_t count);

  void CreateKey(RegistryRoot root, const char* path);
  // Deletes a key that has no sub-keys, with its values: 0 when deleted, else
  // the cause (ENOENT missing, ENOTEMPTY it has sub-keys, EINVAL a root or an
  // unknown root, or why the store could not be written).
  std::int32_t DeleteKey(RegistryRoot root, const char* path);
  void DeleteValue(RegistryRoot root, const char* path, const char* valueName);

  // The names found by the last EnumSubKeys, index 0 upwards.
  const std::vector<std::string>& SubKeyNames() const { return subKeyNames_; }
  // Every name found by EnumValues since the object was made.
  const std::vector<std::string>& ValueNames() const { return valueNames_; }

 private:
  std::vector<std::string> subKeyNames_;
  std::vector<std::string> valueNames_;
};

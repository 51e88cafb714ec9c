/*
 * Keeps registry-style hives as XML trees in memory: keys are nested key elements below a registry
 * root, and values are value elements with name, type and data attributes. The calls that read or
 * change a hive take the mutex, get the tree from Load, which parses the file on first use and
 * answers from memory afterwards, and walk it with FindKey or, when writing, MakeKey. A call that
 * changes the tree ends in Save, which writes the whole hive again. Load and Save take no lock
 * themselves, so they need the mutex held by their caller.
 */
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

#include "platform/Paths.h"
#include "platform/Utf8.h"

namespace vellamora {

struct RegistryStore::HiveData {
  pugi::xml_document document;
  // Set before the parse is tried, so a hive's file is read at most once in the life of the store;
  // later edits to it by others are not seen.
  bool loaded = false;
  // The file on disk could not be read: it is kept aside before the first write.
  bool unreadable = false;
};

namespace {

// Both conversions are switched off because the data lives in attributes: the defaults would turn
// literal tabs and line ends in a stored string into spaces.
constexpr unsigned kParseFlags = pugi::parse_default & ~pugi::parse_wconv_attribute & ~pugi::parse_eol;

// Compares as wide characters because towlower works on one character at a time, which the bytes
// of a UTF-8 sequence are not.
bool SameName(const char* stored, const std::string& wanted) {
  std::wstring a = Utf8ToWide(stored);
  std::wstring b = Utf8ToWide(wanted);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

std::vector<std::string> SplitKey(const std::wstring& key) {
  std::vector<std::string> parts;
  std::wstring part;
  // The added separator flushes the last part, which would otherwise need its own step after the
  // loop.
  for (wchar_t c : key + L"\\") {
    if (c == L'\\' || c == L'/') {
      if (!part.empty()) parts.push_back(WideToUtf8(part));
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

// The first match in document order wins if a file holds duplicates. A miss gives pugixml's null
// node, which tests false and can be queried without harm.
pugi::xml_node FindChild(pugi::xml_node parent, const char* element, const std::string& name) {
  for (pugi::xml_node child : parent.children(element))
    if (SameName(child.attribute("name").value(), name)) return child;
  return {};
}

// An empty key has no parts and so yields the root itself, which DeleteKey has to rule out before
// it removes anything.
pugi::xml_node FindKey(pugi::xml_node root, const std::wstring& key) {
  pugi::xml_node node = root;
  for (const auto& part : SplitKey(key)) {
    node = FindChild(node, "key", part);
    if (!node) return {};
  }
  return node;
}

// Like FindKey, but adds each missing level on the way down. A level that exists in another letter
// case is reused and keeps its first spelling.
pugi::xml_node MakeKey(pugi::xml_node root, const std::wstring& key) {
  pugi::xml_node node = root;
  for (const auto& part : SplitKey(key)) {
    pugi::xml_node child = FindChild(node, "key", part);
    if (!child) {
      child = node.append_child("key");
      child.append_attribute("name") = part.c_str();
    }
    node = child;
  }
  return node;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // High digit first, as FromHex expects: 0x3F gives 3 and then 15, written "3F".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Null for a text that is not whole pairs of hexadecimal digits (a hand-edited
// file): such a value reads as missing rather than as other bytes.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The reverse of ToHex: "3F" gives 3 * 16 + 15 = 63.
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

const char* HiveName(Hive hive) {
  switch (hive) {
    case Hive::CurrentUser: return "HKEY_CURRENT_USER";
    case Hive::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case Hive::ClassesRoot: return "HKEY_CLASSES_ROOT";
  }
  return "";
}

}  // namespace

RegistryStore::RegistryStore() = default;
RegistryStore::RegistryStore(std::map<Hive, std::filesystem::path> files) : files_(std::move(files)) {}
RegistryStore::~RegistryStore() = default;

std::map<Hive, std::filesystem::path> RegistryStore::DefaultFiles() {
  EnvironmentPaths paths;
  return {{Hive::CurrentUser, paths.ConfigRoot() / "registry.xml"},
          {Hive::LocalMachine, paths.MachineConfigRoot() / "registry.xml"}};
}

// Const callers can use this because hives_ is mutable. The reference stays good while other hives
// are added, since each HiveData has its own allocation.
RegistryStore::HiveData& RegistryStore::Load(Hive hive) const {
  auto& slot = hives_[hive];
  if (!slot) slot = std::make_unique<HiveData>();
  HiveData& data = *slot;
  if (data.loaded) return data;
  data.loaded = true;
  auto file = files_.find(hive);
  std::error_code error;
  if (file != files_.end() && std::filesystem::exists(file->second, error)) {
    pugi::xml_parse_result result = data.document.load_file(file->second.c_str(), kParseFlags);
    // A file that parses but lacks the registry root is treated like a broken one. The reset drops
    // whatever part of the tree the parser had built before it stopped.
    if (!result || !data.document.child("registry")) {
      data.document.reset();
      data.unreadable = true;
    }
  }
  // Gives a missing, unreadable or memory-only hive an empty root, because the other methods start
  // from that element without checking for it.
  if (!data.document.child("registry")) {
    data.document.append_child("registry").append_attribute("hive") = HiveName(hive);
  }
  return data;
}

bool RegistryStore::Save(Hive hive, HiveData& data) const {
  auto file = files_.find(hive);
  // A hive without a file has nothing to write, so the change in memory already counts as saved.
  if (file == files_.end()) return true;
  const auto& path = file->second;
  std::error_code error;
  // The error is not examined here: without the folder, creating the temporary file below fails
  // and Save returns false.
  std::filesystem::create_directories(path.parent_path(), error);
  if (data.unreadable) {
    // Keep what could not be read for the user to look at; never overwrite it.
    std::filesystem::rename(path, path.string() + ".unreadable", error);
    data.unreadable = false;
  }
  std::ostringstream text;
  data.document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  const std::string bytes = text.str();

  // A new file of a name nobody could guess and plant first (mode 0600 from its creation).
  std::string temporary = path.string() + ".tmp.XXXXXX";
  // mkostemp puts the real name in place of the X characters in the string itself, so temporary
  // names the created file from here on. It lies beside the target, as rename cannot cross file
  // systems.
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  size_t written = 0;
  // write may take fewer bytes than offered, so each round continues after those already written.
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool ok = ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool RegistryStore::KeyExists(Hive hive, const std::wstring& key) const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(FindKey(Load(hive).document.child("registry"), key));
}

// Gives nothing for a missing key, a missing value or malformed binary text. A type other than
// dword or binary is read as a string.
std::optional<ConfigValue> RegistryStore::ReadValue(Hive hive, const std::wstring& key,
                                                    const std::wstring& name) const {
  std::lock_guard lock(mutex_);
  pugi::xml_node node = FindKey(Load(hive).document.child("registry"), key);
  if (!node) return std::nullopt;
  pugi::xml_node value = FindChild(node, "value", WideToUtf8(name));
  if (!value) return std::nullopt;
  const std::string type = value.attribute("type").value();
  if (type == "dword") return ConfigValue::Dword(static_cast<std::uint32_t>(value.attribute("data").as_ullong()));
  if (type == "binary") {
    auto bytes = FromHex(value.attribute("data").value());
    if (!bytes) return std::nullopt;
    return ConfigValue::Binary(std::move(*bytes));
  }
  return ConfigValue::String(Utf8ToWide(value.attribute("data").value()));
}

bool RegistryStore::WriteValue(Hive hive, const std::wstring& key, const std::wstring& name, const ConfigValue& value) {
  std::lock_guard lock(mutex_);
  HiveData& data = Load(hive);
  pugi::xml_node node = MakeKey(data.document.child("registry"), key);
  const std::string valueName = WideToUtf8(name);
  pugi::xml_node element = FindChild(node, "value", valueName);
  // All three attributes are added now because pugixml silently ignores an assignment to an
  // attribute that does not exist.
  if (!element) {
    element = node.append_child("value");
    element.append_attribute("name") = valueName.c_str();
    element.append_attribute("type");
    element.append_attribute("data");
  }
  if (value.type == ConfigValue::Type::Dword) {
    element.attribute("type") = "dword";
    element.attribute("data") = static_cast<unsigned long long>(value.number);
  } else if (value.type == ConfigValue::Type::Binary) {
    element.attribute("type") = "binary";
    element.attribute("data") = ToHex(value.bytes).c_str();
  } else {
    element.attribute("type") = "string";
    element.attribute("data") = WideToUtf8(value.text).c_str();
  }
  // When this fails the new value still stands in memory, and the next successful save of the hive
  // writes it too.
  return Save(hive, data);
}

bool RegistryStore::CreateKey(Hive hive, const std::wstring& key) {
  std::lock_guard lock(mutex_);
  HiveData& data = Load(hive);
  // An existing key needs no change, so the file is not written again.
  if (FindKey(data.document.child("registry"), key)) return true;
  MakeKey(data.document.child("registry"), key);
  return Save(hive, data);
}

// False covers a missing key, a missing value and a failed save alike.
bool RegistryStore::DeleteValue(Hive hive, const std::wstring& key, const std::wstring& name) {
  std::lock_guard lock(mutex_);
  HiveData& data = Load(hive);
  pugi::xml_node node = FindKey(data.document.child("registry"), key);
  if (!node) return false;
  pugi::xml_node value = FindChild(node, "value", WideToUtf8(name));
  if (!value) return false;
  node.remove_child(value);
  return Save(hive, data);
}

// Returns 0 or an errno number. Values go with their key, but subkeys have to be deleted first.
int RegistryStore::DeleteKey(Hive hive, const std::wstring& key) {
  std::lock_guard lock(mutex_);
  HiveData& data = Load(hive);
  pugi::xml_node root = data.document.child("registry");
  if (SplitKey(key).empty()) return EINVAL;
  pugi::xml_node node = FindKey(root, key);
  if (!node) return ENOENT;
  if (node.child("key")) return ENOTEMPTY;
  node.parent().remove_child(node);
  // Save only returns a bool, so errno is cleared first to keep an older error from being reported
  // as its cause; EIO stands in when none was set.
  errno = 0;
  if (Save(hive, data)) return 0;
  return errno != 0 ? errno : EIO;
}

std::vector<std::wstring> RegistryStore::SubKeys(Hive hive, const std::wstring& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> names;
  pugi::xml_node node = FindKey(Load(hive).document.child("registry"), key);
  // A missing key leaves a null node with no children, so the caller gets an empty list, the same
  // as for a key without subkeys.
  for (pugi::xml_node child : node.children("key")) names.push_back(Utf8ToWide(child.attribute("name").value()));
  return names;
}

std::vector<std::wstring> RegistryStore::ValueNames(Hive hive, const std::wstring& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> names;
  pugi::xml_node node = FindKey(Load(hive).document.child("registry"), key);
  for (pugi::xml_node child : node.children("value")) names.push_back(Utf8ToWide(child.attribute("name").value()));
  return names;
}

}  // namespace vellamora

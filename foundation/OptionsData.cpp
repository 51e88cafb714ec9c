/*
 * Carries the options between an OptionsData record and the registry, and turns the printing font
 * into hexadecimal text and back. Loading, saving and importing build a CXRegistry of their own
 * for each call and reach it through OptionsKey, which ties the registry to one root and path and
 * converts between stored ANSI text and wide strings. The import reads a machine key into the
 * record, then writes from the record to the user key that loading and saving use. The record is
 * filled without a lock, so the caller must keep other threads off it meanwhile.
 */
#include "foundation/OptionsData.h"

#include <memory>

#include "foundation/CXRegistry.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "foundation/AnsiText.h"

namespace {

// ImportMachineOptions tries this key first and the WOW6432Node one, where 64-bit Windows keeps
// the keys of 32-bit programs, second.
constexpr const char* kMachineKey = "Software\\Vellamora";
constexpr const char* kMachineKey32 = "SOFTWARE\\WOW6432Node\\Vellamora";

// One key of the registry with the reads and writes the options need.
class OptionsKey {
 public:
  // Only borrows the registry and the path, so both must outlive the key. The callers below pass a
  // local registry declared before the key, and constant strings.
  OptionsKey(CXRegistry& registry, RegistryRoot root, const char* path)
      : registry_(registry), root_(root), path_(path) {}

  // The array from ReadString is owned here and freed with delete[]. Null means no stored string;
  // an empty stored string still counts as present, a difference that Text and RawText do not
  // show.
  bool HasString(const char* name) const {
    std::unique_ptr<char[]> text(registry_.ReadString(root_, path_, name));
    return text != nullptr;
  }
  std::wstring Text(const char* name) const {
    std::unique_ptr<char[]> text(registry_.ReadString(root_, path_, name));
    return vellamora::AnsiToWideText(text ? text.get() : "");
  }
  // No code page conversion, unlike Text: used for the font's digits, which are handled as plain
  // bytes.
  std::string RawText(const char* name) const {
    std::unique_ptr<char[]> text(registry_.ReadString(root_, path_, name));
    return text ? std::string(text.get()) : std::string();
  }
  std::int32_t Number(const char* name) const { return registry_.ReadDword(root_, path_, name); }

  void Write(const char* name, const std::wstring& text) const {
    registry_.WriteString(root_, path_, name, vellamora::WideToAnsiText(text).c_str());
  }
  void WriteRaw(const char* name, const std::string& text) const {
    registry_.WriteString(root_, path_, name, text.c_str());
  }
  // A negative number is stored as its 32-bit pattern: -1 goes out as 0xFFFFFFFF.
  void Write(const char* name, std::int32_t number) const {
    registry_.WriteDword(root_, path_, name, static_cast<std::uint32_t>(number));
  }

 private:
  CXRegistry& registry_;
  RegistryRoot root_;
  const char* path_;
};

// Shifts an unsigned copy, so negative numbers split cleanly: -12 is 0xFFFFFFF4 and is laid out as
// F4 FF FF FF.
void PutLittleEndian(std::uint8_t* out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The inverse of PutLittleEndian: F4 FF FF FF gives -12. Each byte is widened to 32 unsigned bits
// before the shift, since a top byte above 7F would not fit a signed int.
std::int32_t GetLittleEndian(const std::uint8_t* in) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

// The value 0 to 15 of one digit, or -1 for any other character: 'B' and 'b' both give 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

namespace {

// The record's fields in memory order, for both directions of the text form.
struct FontFields {
  std::int32_t* numbers[5];
  std::uint8_t* flags[8];
};

// The pointers lead into the given record and are good only while it lives. Their order is the
// byte order of the text form, so changing it would make fonts already stored read back wrongly.
FontFields FieldsOf(LogFontRecord& f) {
  return {{&f.height, &f.width, &f.escapement, &f.orientation, &f.weight},
          {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision, &f.clipPrecision, &f.quality,
           &f.pitchAndFamily}};
}

}  // namespace

std::string PrintFontToText(const LogFontRecord& font) {
  // FieldsOf needs a record it may point into for writing, so the const argument is copied first.
  LogFontRecord copy = font;
  const FontFields fields = FieldsOf(copy);
  std::uint8_t bytes[LogFontRecord::kByteSize];
  for (int i = 0; i < 5; ++i) PutLittleEndian(bytes + 4 * i, *fields.numbers[i]);
  // The five numbers fill bytes 0 to 19, so the flags take 20 to 27 and the face name 28 to 91,
  // which makes up kByteSize.
  for (int i = 0; i < 8; ++i) bytes[20 + i] = *fields.flags[i];
  // Each UTF-16 unit goes low byte first, whatever the machine's own order: 'A' (0x0041) becomes
  // 41 00.
  for (int i = 0; i < 32; ++i) {
    bytes[28 + 2 * i] = static_cast<std::uint8_t>(font.faceName[i] & 0xFF);
    bytes[29 + 2 * i] = static_cast<std::uint8_t>(font.faceName[i] >> 8);
  }
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * LogFontRecord::kByteSize);
  // High half first: byte 0xF4 gives "F4", so 92 bytes make 184 digits.
  for (std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

bool PrintFontFromText(const std::string& text, LogFontRecord& font) {
  if (text.size() != 2 * LogFontRecord::kByteSize) return false;
  std::uint8_t bytes[LogFontRecord::kByteSize];
  // Digits 2i and 2i+1 make byte i: "F4" gives 15 << 4 | 4 = 244. One bad digit ends the call
  // before the caller's font is assigned.
  for (std::size_t i = 0; i < LogFontRecord::kByteSize; ++i) {
    int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  LogFontRecord read;
  const FontFields fields = FieldsOf(read);
  for (int i = 0; i < 5; ++i) *fields.numbers[i] = GetLittleEndian(bytes + 4 * i);
  for (int i = 0; i < 8; ++i) *fields.flags[i] = bytes[20 + i];
  for (int i = 0; i < 32; ++i) read.faceName[i] = static_cast<char16_t>(bytes[28 + 2 * i] | bytes[29 + 2 * i] << 8);
  font = read;
  return true;
}

std::wstring DefaultLogsFolder() { return vellamora::Utf8ToWide((vellamora::GetPaths().DataRoot() / "Logs").string()); }

// Sets the logs folder up front, because LoadOptions keeps it when no folder is stored. GetPaths
// must therefore be usable before any record is built.
OptionsData::OptionsData() : LogsFolder(DefaultLogsFolder()) {}

// Overwrites the record field by field with what the user key gives; a text that is not stored
// becomes empty. Only PrintFont and LogsFolder can keep the value they had before the call.
void LoadOptions(OptionsData& o) {
  CXRegistry registry;
  const OptionsKey key(registry, HKEY_CURRENT_USER, kOptionsKey);
  o.MenuType = key.Number("MenuType");
  o.ViewPanel = key.Number("ViewPanel");
  o.ViewOnlyGlobInfo = key.Number("ViewOnlyGlobInfo");
  o.VirtualSend = key.Number("VirtualSend");
  o.PassNoExistBoxes = key.Number("PassNoExistBoxes");
  o.UseSignal = key.Number("UseSignal");
  o.SignalType = key.Number("SignalType");
  o.BeforeSound = key.Text("BeforeSound");
  o.AfterSound = key.Text("AfterSound");
  o.DataBaseType = key.Number("DataBaseType");
  o.DatabaseLogin = key.Text("DatabaseLogin");
  o.DatabaseServer = key.Text("DatabaseServer");
  o.DatabasePort = key.Number("DatabasePort");
  o.SaveInProject = key.Number("SaveInProject");
  o.LanguageFile = key.Text("LanguageFile");
  o.DefLanguageFile = key.Text("DefLanguageFile");
  o.TypeEndSendMessage = key.Number("TypeEndSendMessage");
  o.VirtualFilterCheckInVSend = key.Number("VirtualFilterCheckInVSend");
  o.TableAutosizeColumn = key.Number("TableAutosizeColumn");
  // Flags are stored as numbers; any value but 0 reads as true.
  o.UseSendCheckHistoryLog = key.Number("UseSendCheckHistoryLog") != 0;
  o.IgnoreSendError = key.Number("IgnoreSendError") != 0;
  // A stored font that is not 184 hexadecimal digits leaves the font as it was.
  if (key.HasString("PrintFont")) PrintFontFromText(key.RawText("PrintFont"), o.PrintFont);
  o.UseErrorInfo = key.Number("UseErrorInfo");
  o.ActiveFolderErrorInfo = key.Text("ActiveFolderErrorInfo");
  o.UseMailReport = key.Number("UseMailReport");
  o.UseBackup = key.Number("UseBackup");
  o.BackupFolder = key.Text("BackupFolder");
  o.MaxLogInMegs = key.Number("MaxLogInMegs");
  o.MaxLogInFiles = key.Number("MaxLogInFiles");
  o.UsingLogs = key.Number("UsingLogs") != 0;
  o.NewVersionMessage = key.Number("NewVersionMessage") != 0;
  if (std::wstring logs = key.Text("LogsFolder"); !logs.empty()) o.LogsFolder = logs;
  o.DefaultValue = key.Text("");
}

// The database fields, SaveInProject and DefaultValue are not written, so the user key keeps what
// it already holds for them.
void SaveOptions(const OptionsData& o) {
  CXRegistry registry;
  const OptionsKey key(registry, HKEY_CURRENT_USER, kOptionsKey);
  key.Write("MenuType", o.MenuType);
  key.Write("ViewPanel", o.ViewPanel);
  key.Write("ViewOnlyGlobInfo", o.ViewOnlyGlobInfo);
  key.Write("VirtualSend", o.VirtualSend);
  key.Write("PassNoExistBoxes", o.PassNoExistBoxes);
  key.Write("UseSignal", o.UseSignal);
  key.Write("SignalType", o.SignalType);
  key.Write("BeforeSound", o.BeforeSound);
  key.Write("AfterSound", o.AfterSound);
  key.Write("LanguageFile", o.LanguageFile);
  key.Write("DefLanguageFile", o.DefLanguageFile);
  key.Write("TypeEndSendMessage", o.TypeEndSendMessage);
  key.Write("VirtualFilterCheckInVSend", o.VirtualFilterCheckInVSend);
  key.Write("TableAutosizeColumn", o.TableAutosizeColumn);
  key.Write("UseSendCheckHistoryLog", o.UseSendCheckHistoryLog ? 1 : 0);
  key.WriteRaw("PrintFont", PrintFontToText(o.PrintFont));
  key.Write("UseErrorInfo", o.UseErrorInfo);
  // An empty folder means "the default": the folder stored before stays.
  if (!o.ActiveFolderErrorInfo.empty()) key.Write("ActiveFolderErrorInfo", o.ActiveFolderErrorInfo);
  key.Write("UseMailReport", o.UseMailReport);
  key.Write("UseBackup", o.UseBackup);
  key.Write("BackupFolder", o.BackupFolder);
  key.Write("IgnoreSendError", o.IgnoreSendError ? 1 : 0);
  key.Write("MaxLogInMegs", o.MaxLogInMegs);
  key.Write("MaxLogInFiles", o.MaxLogInFiles);
  key.Write("UsingLogs", o.UsingLogs ? 1 : 0);
  key.Write("LogsFolder", o.LogsFolder);
  key.Write("NewVersionMessage", o.NewVersionMessage ? 1 : 0);
}

// Works in two passes: the machine values go into the record first, then the record's values go to
// the user key. With no machine key found, neither the record nor the user key is touched.
int ImportMachineOptions(OptionsData& o) {
  CXRegistry registry;
  const char* machinePath = nullptr;
  // The first key whose probed text is not empty wins, so the second is used only when the first
  // gives none.
  for (const char* candidate : {kMachineKey, kMachineKey32}) {
    if (!OptionsKey(registry, HKEY_LOCAL_MACHINE, candidate).Text("").empty()) {
      machinePath = candidate;
      break;
    }
  }
  // The chosen key used to be shown in a box; it is nothing the user needs to see.
  if (!machinePath) return 0;

  const OptionsKey machine(registry, HKEY_LOCAL_MACHINE, machinePath);
  o.MenuType = machine.Number("MenuType");
  o.UseSignal = machine.Number("UseSignal");
  o.SignalType = machine.Number("SignalType");
  o.BeforeSound = machine.Text("BeforeSound");
  o.AfterSound = machine.Text("AfterSound");
  o.DataBaseType = machine.Number("DataBaseType");
  o.DatabaseLogin = machine.Text("DatabaseLogin");
  o.DatabaseServer = machine.Text("DatabaseServer");
  o.DatabasePort = machine.Number("DatabasePort");
  o.SaveInProject = machine.Number("SaveInProject");
  o.LanguageFile = machine.Text("LanguageFile");
  o.DefLanguageFile = machine.Text("DefLanguageFile");
  o.TableAutosizeColumn = machine.Number("TableAutosizeColumn");
  // The font passes from key to key as text, unparsed. The record's PrintFont stays as it was
  // until LoadOptions reads the user key.
  const bool machineHasFont = machine.HasString("PrintFont");
  const std::string machineFont = machine.RawText("PrintFont");
  o.UseErrorInfo = machine.Number("UseErrorInfo");
  // Not a machine value: the program folder comes from GetPaths.
  o.DefaultValue = vellamora::Utf8ToWide(vellamora::GetPaths().ProgramFolder().string());

  const OptionsKey user(registry, HKEY_CURRENT_USER, kOptionsKey);
  user.Write("", o.DefaultValue);
  user.Write("MenuType", o.MenuType);
  user.Write("UseSignal", o.UseSignal);
  user.Write("SignalType", o.SignalType);
  user.Write("BeforeSound", o.BeforeSound);
  user.Write("AfterSound", o.AfterSound);
  user.Write("DataBaseType", o.DataBaseType);
  user.Write("DatabaseLogin", o.DatabaseLogin);
  user.Write("DatabaseServer", o.DatabaseServer);
  user.Write("DatabasePort", o.DatabasePort);
  user.Write("LanguageFile", o.LanguageFile);
  user.Write("DefLanguageFile", o.DefLanguageFile);
  // Without this test a machine key lacking a font would replace the user's stored one with empty
  // text.
  if (machineHasFont) user.WriteRaw("PrintFont", machineFont);
  user.Write("UseErrorInfo", o.UseErrorInfo);
  // Not read from the machine key above; the folder the record came in with is stored.
  user.Write("BackupFolder", o.BackupFolder);
  return 1;
}

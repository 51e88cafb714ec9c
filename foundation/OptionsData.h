#pragma once
// The program-wide options, kept under HKEY_CURRENT_USER "Software\Vellamora",
// and the one-time copy of the installer's machine-wide values.
#include <array>
#include <cstdint>
#include <string>

// The printing font record as it lies in memory: five little-endian 32-bit
// numbers, eight bytes, then a face name of 32 UTF-16 units; 92 bytes.
struct LogFontRecord {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strikeOut = 0;
  std::uint8_t charSet = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitchAndFamily = 0;
  std::array<char16_t, 32> faceName{};

  static constexpr std::size_t kByteSize = 92;
  bool operator==(const LogFontRecord&) const = default;
};

// The record as 184 upper-case hexadecimal digits, byte by byte in memory order.
std::string PrintFontToText(const LogFontRecord& font);
// False (the font untouched) unless the text holds 184 digits 0-9, A-F (a-f accepted).
bool PrintFontFromText(const std::string& text, LogFontRecord& font);

class OptionsData {
 public:
  OptionsData();

  std::int32_t MenuType = 0;
  std::int32_t ViewPanel = 0;
  std::int32_t ViewOnlyGlobInfo = 0;
  std::int32_t VirtualSend = 0;
  std::int32_t VirtualFilterCheckInVSend = 0;
  std::int32_t PassNoExistBoxes = 0;
  std::int32_t UseSignal = 0;
  std::int32_t SignalType = 0;
  std::wstring BeforeSound;
  std::wstring AfterSound;
  std::wstring LanguageFile;
  std::wstring DefLanguageFile;
  // The key's default value: the program folder, written by the machine-options copy.
  std::wstring DefaultValue;
  std::int32_t TypeEndSendMessage = 0;
  std::int32_t TableAutosizeColumn = 0;
  LogFontRecord PrintFont;
  std::int32_t UseErrorInfo = 0;
  std::wstring ActiveFolderErrorInfo;
  std::int32_t UseMailReport = 0;
  std::int32_t UseBackup = 0;
  std::wstring BackupFolder;
  bool UseSendCheckHistoryLog = false;
  bool IgnoreSendError = false;
  std::int32_t MaxLogInMegs = 0;
  std::int32_t MaxLogInFiles = 0;
  std::wstring LogsFolder;
  bool UsingLogs = false;
  bool NewVersionMessage = false;

  // Read at loading and copied from the machine key; nothing edits or uses them.
  // The database password is deliberately not read: it would sit in the
  // settings file in clear and nothing needs it.
  std::int32_t DataBaseType = 0;
  std::wstring DatabaseLogin = L"root";
  std::wstring DatabaseServer = L"localhost";
  std::int32_t DatabasePort = 3306;
  std::int32_t SaveInProject = 0;
};

// The user key the options live in.
inline constexpr const char* kOptionsKey = "Software\\Vellamora";

// The default folder of the job logs: the data folder's "Logs".
std::wstring DefaultLogsFolder();

void LoadOptions(OptionsData& options);
void SaveOptions(const OptionsData& options);
// Copies the installer's machine-wide values into the record and the user key.
// 1 when a machine key was found, 0 otherwise. Shows nothing.
int ImportMachineOptions(OptionsData& options);

#pragma once
// The main window's command identifiers and the tables its set-up works
// from: language-file keys, the accelerator table, the toolbar's buttons,
// the recent-project submenu and the shading of disabled toolbar images.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

enum MainCommand : int {
  kCmdFileNew = 32806,
  kCmdFileOpen = 32807,
  kCmdFileSave = 32808,
  kCmdSaveAs = 32809,
  kCmdExit = 32812,
  kCmdUndo = 32813,
  kCmdRedo = 32814,
  kCmdCut = 32815,
  kCmdCopy = 32816,
  kCmdPaste = 32817,
  kCmdReplace = 32819,
  kCmdSend = 32821,
  kCmdStop = 32822,
  kCmdPrint = 32968,
  kCmdReceive = 32972,
  kCmdViewMessages = 32830,
  // Sent by a double click in the received or the filtered mail list.
  kViewMessagesMessage = 0x8007,
  kCmdSettings = 32835,
  kCmdProjectSettings = 32836,
  kCmdLanguages = 32838,
  kCmdAbout = 32840,
  // Toolbar twins of the commands above.
  kToolFileNew = 57600,
  kToolFileOpen = 57601,
  kToolFileSave = 57603,
  kToolCopy = 57634,
  kToolCut = 57635,
  kToolPaste = 57637,
  kToolUndo = 57643,
  kToolRedo = 57644,
  kToolReplace = 32860,
  kToolStop = 32862,
  kToolSend = 32863,
  kToolSettings = 32856,
  kToolProjectSettings = 32854,
  kCmdSendingTab = 32891,
  kCmdReceivingTab = 32892,
  kCmdFilteringTab = 32989,
  kCmdRecentFirst = 34000,
  kCmdRecentLast = 34011,
  kTabButton1 = 1251,
  kTabButton2 = 1252,
  kTabButton3 = 1253,
  kProgressBar = 1129,
  // The sending tab's report list and the receiving tab's received-mail list.
  kReportList = 1016,
  kReceivedList = 1004,
};

// The notification-area icon's record fields, each with its terminating zero:
// a text is cut to one character less than its field.
inline constexpr std::size_t kTrayTipField = 128;
inline constexpr std::size_t kTrayBalloonTextField = 256;
inline constexpr std::size_t kTrayBalloonTitleField = 64;
std::wstring FitTrayField(const std::wstring& text, std::size_t field);

// Send and Stop are offered on the sending tab (page 0) while the project
// names an SMTP server, on the two other tabs while it names a POP3 server.
bool SendAndStopEnabled(int page, const std::wstring& smtpServer, const std::wstring& pop3Server);

// The command of a menu or toolbar key of the language files ("ID_MNU_FILENEW"
// ...); 0 for a key the window does not know. Keys compare exactly.
int CommandIdOfMenuKey(std::wstring_view key);

// One entry of the main window's accelerator table.
enum class AcceleratorKey : int { Letter, Function, Delete, Insert };
struct AcceleratorEntry {
  bool control;
  bool shift;
  bool alt;
  AcceleratorKey kind;
  int key;  // the letter ('A'..'Z') or the function key number (1..12)
  int command;
};
std::span<const AcceleratorEntry> MainAccelerators();
// The other keys of the clipboard commands that users of this desktop expect
// as well: Ctrl+Insert copies, Shift+Insert pastes, Shift+Delete cuts.
std::span<const AcceleratorEntry> ClipboardKeyAccelerators();

// The toolbar's entries in order, 0 for a separator; its 20 images lie in
// one strip in the order of the buttons.
std::span<const int> MainToolbarCommands();
inline constexpr int kToolbarImageSize = 16;

// The items of the recent-project submenu: command and text. An empty list
// leaves the single placeholder item (command 34000) with its text as it is.
struct RecentMenuItem {
  int command;
  std::wstring text;
};
std::vector<RecentMenuItem> RecentMenuItems(const std::vector<std::wstring>& recentProjects);

// Disabled toolbar images: a pixel's lightness fades the base (shadow)
// colour towards white; a black pixel keeps the base colour.
struct RgbColour {
  std::uint8_t red, green, blue;
  bool operator==(const RgbColour&) const = default;
};
RgbColour ShadeColour(RgbColour base, RgbColour pixel);

}  // namespace vellamora

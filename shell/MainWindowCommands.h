#pragma once
// The tables the main window's set-up works from: language-file keys, the
// accelerator table, the toolbar's buttons and the shading of disabled
// toolbar images. The command identifiers are in MenuCommandIds.h.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/MenuCommandIds.h"
#include "shell/RecentProjects.h"

namespace vellamora {

// The notification-area icon's record fields, each with its terminating zero:
// a text is cut to one character less than its field.
inline constexpr std::size_t kTrayTipField = 128;
inline constexpr std::size_t kTrayBalloonTextField = 256;
inline constexpr std::size_t kTrayBalloonTitleField = 64;
std::wstring FitTrayField(const std::wstring& text, std::size_t field);

// Send and Stop are offered on the sending tab (kSendingTab) while the project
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

// Disabled toolbar images: a pixel's lightness fades the base (shadow)
// colour towards white; a black pixel keeps the base colour.
struct RgbColour {
  std::uint8_t red, green, blue;
  bool operator==(const RgbColour&) const = default;
};
RgbColour ShadeColour(RgbColour base, RgbColour pixel);

}  // namespace vellamora

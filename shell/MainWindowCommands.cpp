/*
 * Holds the constant tables that tie language-file keys, keystrokes and toolbar places to command
 * numbers, with small calculations for the tray icon, the Send and Stop buttons and disabled
 * images. Nothing here changes at run time, and the spans handed out point into static arrays, so
 * a caller may keep them for the whole run. The menu, main accelerator and toolbar tables write
 * the numbers of MenuCommandIds.h out as digits, so a number changed there has to be changed here
 * too.
 */
#include "shell/MainWindowCommands.h"

#include <algorithm>
#include <array>
#include <utility>


namespace vellamora {
namespace {

// Keys are matched as spelt, so odd spellings such as ID_MNU_CODINBASE64 have to stay. The order
// is free because no key occurs twice. ID_PROJITEMS gives 34000, the first command of the
// recent-project range.
constexpr std::pair<std::wstring_view, int> kMenuKeys[] = {
    // clang-format off
    {L"ID_MNU_FILENEW", 32806},         {L"ID_MNU_FILEOPEN", 32807},
    {L"ID_MNU_FILESAVE", 32808},        {L"ID_MNU_SAVEAS", 32809},
    {L"ID_MNU_SAVERTF", 32810},         {L"ID_PROJITEMS", 34000},
    {L"ID_MNU_EXIT", 32812},            {L"ID_MNU_UNDO", 32813},
    {L"ID_MNU_REDO", 32814},            {L"ID_MNU_CUT", 32815},
    {L"ID_MNU_COPY", 32816},            {L"ID_MNU_PASTE", 32817},
    {L"ID_MNU_FIND", 32818},            {L"ID_MNU_REPLACE", 32819},
    {L"ID_MNU_CLEARTABLE", 32820},      {L"ID_MNU_SEND", 32821},
    {L"ID_MNU_SENDSTOP", 32822},        {L"ID_MNU_ADDFILE", 32823},
    {L"ID_MNU_DELFILE", 32824},         {L"ID_MNU_ADDADDRESSAT", 32825},
    {L"ID_MNU_ADDFIELD", 32826},        {L"ID_MNU_OPENMESSAGE", 32827},
    {L"ID_MNU_EDITIND", 32828},         {L"ID_MNU_ADDTABLEFROMFILE", 32829},
    {L"ID_MNU_VIEW_HTML_MSG", 32830},   {L"ID_MNU_CODINBASE64", 32833},
    {L"ID_MNU_CODINGFROMBASE64", 32832}, {L"ID_MNU_CODINGMAILTEXT", 32834},
    {L"ID_MNU_SETTINGS", 32835},        {L"ID_MNU_YOUROPTIONS", 32836},
    {L"ID_MNU_FONT", 32837},            {L"ID_MNU_LANGUAGES", 32838},
    {L"ID_MNU_ABOUT", 32840},           {L"ID_MNU_VIEWHELP", 32839},
    {L"ID_MNU_PROJECTMASTER", 32883},   {L"ID_MNU_SENDMAIL", 32891},
    {L"ID_MNU_CHECKMAIL", 32892},       {L"ID_FILE_NEW", 57600},
    {L"ID_FILE_OPEN", 57601},           {L"ID_FILE_SAVE", 57603},
    {L"ID_EDIT_UNDO", 57643},           {L"ID_EDIT_REDO", 57644},
    {L"ID_EDIT_CUT", 57635},            {L"ID_EDIT_COPY", 57634},
    {L"ID_EDIT_PASTE", 57637},          {L"ID_EDIT_DELETE", 32864},
    {L"ID_MAIL_GO", 32863},             {L"ID_MAIL_STOP", 32862},
    {L"ID_EDIT_SEARCH", 32861},         {L"ID_EDIT_REPLACEIT", 32860},
    {L"ID_MAIL_USERS", 32859},          {L"ID_MAIL_USER", 32858},
    {L"ID_MAIL_ADDFILE", 32857},        {L"ID_SERVICE_OPTIONS", 32856},
    {L"ID_SERVICE_OPTIONSYOURS", 32854}, {L"ID_SERVICE_FONT", 32853},
    {L"ID_HELP_HELP", 32852},           {L"ID_MAIL_TABLEEDIT", 1268},
    {L"ID_MNU_PRINT_PREVIEW", 32969},   {L"ID_MNU_PRINT", 32968},
    {L"ID_MNU_CHECK", 32972},           {L"ID_MNU_ADDCOLUMN", 32978},
    {L"ID_MNU_TABLE_EDIT_MODE", 32976}, {L"ID_MNU_FILTER", 32979},
    {L"ID_MNU_DOFILTER", 32981},        {L"ID_MNU_FILTERMAIL", 32989},
    {L"ID_MNU_DELETE_TABLEITEM", 32991}, {L"ID_MENU_DELETE_ALL", 33007},
    {L"ID_MNU_TOLINE", 33011},
    // clang-format on
};

constexpr AcceleratorEntry Ctrl(char letter, int command) {
  return {true, false, false, AcceleratorKey::Letter, letter, command};
}
// Alt cannot be set through this helper, so the table below writes Alt+F4 out in full.
constexpr AcceleratorEntry Fn(int number, int command, bool control = false, bool shift = false) {
  return {control, shift, false, AcceleratorKey::Function, number, command};
}

// No two entries share both key and modifiers. Modifiers alone separate some commands: Delete
// gives 32991 (one row), Ctrl+Delete 33007 (all rows).
constexpr AcceleratorEntry kAccelerators[] = {
    // clang-format off
    Fn(1, 32840, true),        Fn(9, 32825),
    Fn(9, 32826, true),        Fn(8, 32823),
    Fn(10, 32829),             Fn(1, 32833, true, true),
    Fn(2, 32832, true, true),  Fn(3, 32834, true, true),
    Ctrl('C', 32816),          Ctrl('X', 32815),
    {false, false, false, AcceleratorKey::Delete, 0, 32991},
    Fn(8, 32824, true),        Fn(12, 32828),
    {false, false, true, AcceleratorKey::Function, 4, 32812},
    Ctrl('N', 32806),          Ctrl('O', 32807),
    Ctrl('S', 32808),          Ctrl('F', 32818),
    Ctrl('I', 32837),          Ctrl('L', 32838),
    Fn(11, 32827),             Ctrl('V', 32817),
    Ctrl('W', 32883),          Ctrl('Y', 32814),
    Ctrl('H', 32819),          Fn(5, 32821),
    Fn(6, 32822),              Ctrl('T', 32835),
    Ctrl('Z', 32813),          Fn(7, 32830),
    Fn(1, 32839),              Ctrl('U', 32836),
    {true, false, false, AcceleratorKey::Delete, 0, 33007},
    // clang-format on
    // The menu names Ctrl+P for Print; without the key the editor took it.
    Ctrl('P', 32968),
};

// clang-format off
constexpr int kToolbar[] = {57600, 57601, 57603, 0,     57643, 57644, 0,     57635, 57634,
                            57637, 32864, 0,     32863, 32862, 0,     32861, 32860, 0,
                            1268,  32858, 32857, 0,     32856, 32854, 32853, 0,     32852};
// clang-format on

}  // namespace

int CommandIdOfMenuKey(std::wstring_view key) {
  for (const auto& [name, command] : kMenuKeys)
    if (name == key) return command;
  // An empty key ends here too, as no entry has an empty name.
  return 0;
}

std::span<const AcceleratorEntry> MainAccelerators() { return kAccelerators; }

std::span<const AcceleratorEntry> ClipboardKeyAccelerators() {
  // Static, because the returned span only points at the array and would dangle if the array lived
  // on the stack.
  static constexpr AcceleratorEntry kKeys[] = {
      {true, false, false, AcceleratorKey::Insert, 0, kCmdCopy},
      {false, true, false, AcceleratorKey::Insert, 0, kCmdPaste},
      {false, true, false, AcceleratorKey::Delete, 0, kCmdCut},
  };
  return kKeys;
}

// Separators have no image, so a button's image index is the number of nonzero entries before it:
// 57643 stands at index 4 but uses image 3.
std::span<const int> MainToolbarCommands() { return kToolbar; }

std::wstring FitTrayField(const std::wstring& text, std::size_t field) {
  // Field 0 is handled apart because 0 - 1 wraps to the largest size and substr would then return
  // the whole text. A field of 64 keeps at most 63 characters.
  return field == 0 ? std::wstring() : text.substr(0, field - 1);
}

bool SendAndStopEnabled(int page, const std::wstring& smtpServer, const std::wstring& pop3Server) {
  return page == kSendingTab ? !smtpServer.empty() : !pop3Server.empty();
}

RgbColour ShadeColour(RgbColour base, RgbColour pixel) {
  // The channels are added as int, so the sum (at most 765) cannot overflow a byte.
  const int lightness = (pixel.red + pixel.green + pixel.blue) / 3;
  const double factor = lightness / 255.0;
  if (factor <= 0.0) return base;
  // Moves the channel by the factor's share of its distance to 255 and drops the fraction: channel
  // 100 with lightness 128 gives 100 + 0.502 * 155 = 177.8, stored as 177. White gives 255
  // whatever the base.
  auto fade = [factor](std::uint8_t channel) { return static_cast<std::uint8_t>(factor * (255 - channel) + channel); };
  return {fade(base.red), fade(base.green), fade(base.blue)};
}

}  // namespace vellamora

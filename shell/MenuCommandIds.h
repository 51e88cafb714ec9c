#pragma once
// The main window's command identifiers, menu by menu in the order of menu
// 132, each item with the toolbar button (toolbar 173) or other id that gives
// the same command beside it. An accelerator (table 244) gives its menu
// item's command unless a key of its own is listed.
namespace vellamora {

enum FileMenuCommand : int {
  kCmdFileNew = 32806,
  kToolFileNew = 57600,
  kCmdFileOpen = 32807,
  kToolFileOpen = 57601,
  kCmdFileSave = 32808,
  kToolFileSave = 57603,
  kCmdSaveAs = 32809,
  kCmdProjectWizard = 32883,
  // The recent-project submenu: one command per entry.
  kCmdRecentFirst = 34000,
  kCmdRecentLast = 34011,
  kCmdPrintPreview = 32969,
  kCmdPrint = 32968,
  kCmdExit = 32812,
};

enum EditMenuCommand : int {
  kCmdUndo = 32813,
  kToolUndo = 57643,
  kCmdRedo = 32814,
  kToolRedo = 57644,
  kCmdCut = 32815,
  kToolCut = 57635,
  kCmdCopy = 32816,
  kToolCopy = 57634,
  kCmdPaste = 32817,
  kToolPaste = 57637,
  kCmdFind = 32818,
  kToolFind = 32861,
  kCmdReplace = 32819,
  kToolReplace = 32860,
  kCmdClearTable = 32820,
  kCmdDeleteRow = 32991,
  // The toolbar's red cross beside the clipboard buttons.
  kToolDeleteRow = 32864,
  kCmdDeleteAllRows = 33007,
};

enum MailMenuCommand : int {
  kCmdSend = 32821,
  kToolSend = 32863,
  kCmdReceive = 32972,
  kCmdStop = 32822,
  kToolStop = 32862,
  kCmdAddFile = 32823,
  kToolAddFile = 32857,
  kCmdDeleteFile = 32824,
  kCmdAddRecipient = 32825,
  kCmdAddColumn = 32978,
  // Ctrl+F9: the key the Add column item shows.
  kCmdAddColumnKey = 32826,
  kCmdAddMessage = 32827,
  kCmdTableEditMode = 32976,
  kToolTableEditMode = 1268,
  kCmdAddTable = 32829,
  kToolAddTable = 32859,
  // The toolbar's "Recipients" button, which loads a recipient table as F10 does.
  kToolRecipients = 32858,
  kCmdViewMessages = 32830,
  // Sent by a double click in the received or the filtered mail list.
  kViewMessagesMessage = 0x8007,
  kCmdGoToRow = 33011,
  kCmdEncodeBase64 = 32833,
  kCmdDecodeBase64 = 32832,
  kCmdDecodeMailText = 32834,
};

enum ToolsMenuCommand : int {
  kCmdSettings = 32835,
  kToolSettings = 32856,
  kCmdProjectSettings = 32836,
  kToolProjectSettings = 32854,
  // The tab items; the tab buttons above the pages give the same commands.
  kCmdSendingTab = 32891,
  kTabButton1 = 1251,
  kCmdReceivingTab = 32892,
  kTabButton2 = 1252,
  kCmdFilteringTab = 32989,
  kTabButton3 = 1253,
  // The show-tab commands: the current tab laid out and shown again, no menu item.
  kCmdShowTab1 = 1115,
  kCmdShowTab2 = 1116,
  kCmdFont = 32837,
  kToolFont = 32853,
  kCmdLanguages = 32838,
};

enum HelpMenuCommand : int {
  kCmdHelp = 32839,
  kToolHelp = 32852,
  kCmdAbout = 32840,
};

// Offered by the window, taken by no handler: the F12 key.
enum UnboundCommand : int {
  kCmdUnboundF12 = 32828,
};

// Controls of the main window that are not commands.
enum MainWindowControl : int {
  kProgressBar = 1129,
  // The sending tab's report list and the receiving tab's received-mail list.
  kReportList = 1016,
  kReceivedList = 1004,
};

// The three tabs of the main window, as the page switcher numbers its pages.
enum MainTab : int {
  kSendingTab = 0,
  kReceivingTab = 1,
  kFilteringTab = 2,
};

}  // namespace vellamora

#pragma once
// Command identifiers of the main window's list, table, editor, find, print,
// help and file commands (menu 132, toolbar 173, accelerator table 244).
namespace vellamora {

enum MoreCommand : int {
  kCmdFind = 32818,
  kCmdClearTable = 32820,
  kCmdAddFile = 32823,
  kCmdDeleteFile = 32824,
  kCmdAddRecipient = 32825,
  // Ctrl+F9: the key the Add column item shows.
  kCmdAddColumnKey = 32826,
  kCmdAddMessage = 32827,
  kCmdUnboundF12 = 32828,
  kCmdAddTable = 32829,
  kCmdDecodeBase64 = 32832,
  kCmdEncodeBase64 = 32833,
  kCmdDecodeMailText = 32834,
  kCmdFont = 32837,
  kCmdHelp = 32839,
  kCmdProjectWizard = 32883,
  kCmdPrintPreview = 32969,
  kCmdTableEditMode = 32976,
  kCmdAddColumn = 32978,
  kCmdDeleteRow = 32991,
  kCmdDeleteAllRows = 33007,
  kCmdGoToRow = 33011,
  kToolHelp = 32852,
  kToolFont = 32853,
  kToolAddFile = 32857,
  kToolUnbound32858 = 32858,
  kToolAddTable = 32859,
  kToolFind = 32861,
  kToolUnbound32864 = 32864,
  kToolTableEditMode = 1268,
};

}  // namespace vellamora

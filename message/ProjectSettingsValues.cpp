/*
 * Carries project settings between a CProjectSettings record and the values of five dialog pages,
 * and supplies the tables of texts, list entries and enabling rules for those pages. Load fills
 * the pages, the script and the variable rows from the record; Store writes them back. Store
 * should be given the record being edited, not a blank one, because a missing choice or an
 * unusable port leaves the old field standing and the folder flags come from comparing with the
 * old paths. Control numbers are the keys of the page maps, so both directions must use the same
 * page for a control.
 */
#include "message/ProjectSettingsValues.h"

#include <algorithm>
#include <charconv>

#include "message/SendCharsetNames.h"
#include "project/CProjectSettings.h"

namespace vellamora {
namespace {

// A mode list left without a choice keeps the stored mode: the transport and
// the message code know no mode -1.
void StoreMode(const PageValues& page, int control, std::int32_t& field) {
  if (const int selected = SelectionIn(page, control); selected >= 0) field = selected;
}

// An empty port box, or a number no port can have, keeps the stored port.
void StorePort(const PageValues& page, int control, std::int32_t& port) {
  const std::wstring text = TextIn(page, control);
  if (text.empty()) return;
  const std::int32_t value = LeadingInteger(text);
  // Both ends count as ports, so 0 and 65535 are stored, while 70000 leaves the field as it was.
  if (value >= 0 && value <= 65535) port = value;
}

// The list shows the column the send job takes; an index the captions lack
// (a record never matched to its table) falls back to the stored caption.
void LoadColumnList(PageValues& page, int control, const std::vector<std::wstring>& captions, int defaultEntry,
                    const std::wstring& stored, std::int32_t taken) {
  page.entries[control] = captions;
  // The default is used only if the table has such a column: with one caption and defaultEntry 1,
  // the list starts without a choice.
  int selected = defaultEntry < static_cast<int>(captions.size()) ? defaultEntry : -1;
  if (!stored.empty())
    if (const auto found = std::find(captions.begin(), captions.end(), stored); found != captions.end())
      selected = static_cast<int>(found - captions.begin());
  // Last, so that a valid index overrides both the caption and the default. With captions A, B, C,
  // default 0 and stored "B", an index of 2 selects C, while -1 selects B.
  if (taken >= 0 && taken < static_cast<std::int32_t>(captions.size())) selected = taken;
  page.selections[control] = selected;
}

void StoreColumnList(const PageValues& page, int control, std::wstring& column, std::int32_t& index) {
  const int selected = SelectionIn(page, control);
  const auto entries = page.entries.find(control);
  // Caption and index are written together or not at all, so the record cannot end up with the
  // name of one column and the index of another.
  if (selected < 0 || entries == page.entries.end() || selected >= static_cast<int>(entries->second.size())) return;
  column = entries->second[static_cast<std::size_t>(selected)];
  index = selected;
}

std::wstring CharsetName(int index) {
  if (index < 0 || index >= static_cast<int>(SendCharsetNames.size())) return {};
  // The name is widened character by character, which is right for ASCII names only.
  const auto name = SendCharsetNames[static_cast<std::size_t>(index)];
  return std::wstring(name.begin(), name.end());
}

}  // namespace

// Accepts ASCII letters, digits and the four signs listed. An empty name passes too, since there
// is no character to refuse, so Add tests for emptiness first.
bool IsValidVariableName(const std::wstring& name) {
  return std::all_of(name.begin(), name.end(), [](wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'!' || c == L'-' ||
           c == L'^' || c == L'_';
  });
}

// The names decide the number of rows: a missing value becomes empty and surplus values are
// ignored. Every loaded row counts as written, so an empty loaded value is shown as empty and not
// as the hint.
void VariableRows::Load(const std::vector<std::wstring>& names, const std::vector<std::wstring>& values) {
  rows_.clear();
  current_ = -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    rows_.push_back({names[i], i < values.size() ? values[i] : std::wstring(), true});
}

// Both lists come out the same length, in row order. A row never written is saved with an empty
// value, and the next Load takes it for a written one.
void VariableRows::Store(std::vector<std::wstring>& names, std::vector<std::wstring>& values) const {
  names.clear();
  values.clear();
  for (const Row& row : rows_) {
    names.push_back(row.name);
    values.push_back(row.written ? row.value : std::wstring());
  }
}

VariableRows::AddResult VariableRows::Add(const std::wstring& name) {
  if (name.empty()) return AddResult::Empty;
  if (!IsValidVariableName(name)) return AddResult::Invalid;
  // The comparison is exact, so names that differ only in letter case are separate variables.
  if (std::any_of(rows_.begin(), rows_.end(), [&](const Row& row) { return row.name == name; }))
    return AddResult::Duplicate;
  // A new row starts unwritten, so Shown gives the hint for it until EditValue is called. The
  // current row does not change.
  rows_.push_back({name, std::wstring(), false});
  return AddResult::Added;
}

// Makes the row the one EditValue writes to; a row outside the list leaves none current and
// returns an empty text.
std::wstring VariableRows::Click(int row) {
  current_ = row >= 0 && row < Count() ? row : -1;
  // The hint of a row never written is no value to edit.
  return current_ >= 0 ? At(current_).value : std::wstring();
}

bool VariableRows::EditValue(const std::wstring& text) {
  if (current_ < 0 || current_ >= Count()) return false;
  Row& row = rows_[static_cast<std::size_t>(current_)];
  row.value = text;
  // Set even for an empty text, so a value that was deliberately emptied no longer shows the hint.
  row.written = true;
  return true;
}

// Takes the row to remove as an argument, which need not be the current one. Later rows move up by
// one, so the current index is dropped rather than left pointing at a different variable.
bool VariableRows::Delete(int mark) {
  if (mark < 0 || mark >= Count()) return false;
  rows_.erase(rows_.begin() + mark);
  current_ = -1;
  return true;
}

void VariableRows::Clear() {
  rows_.clear();
  current_ = -1;
}

std::wstring VariableRows::Shown(int row) const {
  const Row& r = At(row);
  return r.written ? r.value : kUnwrittenValue;
}

// to_chars writes the shortest digits that read back as the same float, with a point in any
// locale: 0.5 gives "0.5" and 2 gives "2". It adds no terminating zero, hence the end pointer.
std::wstring IntervalText(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::wstring(buffer, result.ptr);
}

// Starts from empty pages, so nothing from an earlier Load remains. Flags are compared with 1: any
// other number shows as unchecked, and Store then writes it back as 0.
void ProjectSettingsValues::Load(const CProjectSettings& s) {
  pages = {};
  PageValues& main = pages[0];
  main.texts[kPsName] = s.Name;
  main.texts[kPsEMail] = s.EMail;
  main.texts[kPsPop3Server] = s.Pop3Server;
  main.texts[kPsSmtpServer] = s.SmtpServer;
  main.texts[kPsSeparator] = s.Separator;
  main.texts[kPsPop3Port] = std::to_wstring(s.Pop3Port);
  main.texts[kPsSmtpPort] = std::to_wstring(s.SmtpPort);
  main.texts[kPsFirm] = s.MyFirm;
  LoadColumnList(main, kPsNameColumn, s.ColumnCaptions, 0, s.NameColumn, s.NameColumnIndex);
  LoadColumnList(main, kPsEMailColumn, s.ColumnCaptions, 1, s.EMailColumn, s.EMailColumnIndex);
  // The number passed with a stored mode is how many entries its list has, here two message types.
  // It has to change together with the list in ProjectSettingsPageTexts.
  main.selections[kPsMessageType] = ShownSelection(s.MessageType, 2);

  PageValues& sending = pages[1];
  sending.checks[kPsUseLogin] = s.UseLogin == 1;
  sending.texts[kPsLogin] = s.Login;
  sending.texts[kPsSmtpPassword] = s.SmtpPassword;
  sending.checks[kPsMultiSend] = s.MultiSend == 1;
  sending.texts[kPsCount] = std::to_wstring(s.Count);
  sending.texts[kPsTime] = std::to_wstring(s.Time);
  sending.selections[kPsTimeUnit] = ShownSelection(s.TypeTime, 3);
  sending.selections[kPsSecurity] = ShownSelection(s.SecurityType, 3);

  PageValues& receiving = pages[2];
  receiving.texts[kPsPop3Login] = s.Pop3Login;
  receiving.texts[kPsPop3Password] = s.Pop3Password;
  receiving.checks[kPsBuildTable] = s.BuildTable == 1;
  receiving.checks[kPsCreateFiles] = s.CreateFiles == 1;
  receiving.checks[kPsDbCreate] = s.DbCreate == 1;
  receiving.checks[kPsDelMail] = s.DelMail == 1;
  receiving.texts[kPsReceiveFolder] = s.ReceiveMailFolder;
  receiving.texts[kPsFilteredFolder] = s.FilteredMailFolder;
  receiving.selections[kPsPop3Security] = ShownSelection(s.POP3SecurityType, 3);
  receiving.checks[kPsDeleteFiltered] = s.DeleteFilteredMail == 1;

  PageValues& rates = pages[3];
  // CharsetEntries lists the same array, so the count and the stored index fit the list shown.
  const int charsets = static_cast<int>(SendCharsetNames.size());
  rates.selections[kPsSendCharset] = ShownSelection(s.SendEncode, charsets);
  rates.selections[kPsCheckCharset] = ShownSelection(s.CheckEncode, charsets);
  rates.texts[kPsApiKey] = s.CryptoAPIKey;
  rates.selections[kPsExchange] = ShownSelection(s.CryptoBirge, 3);
  rates.checks[kPsBuffering] = s.UsingBufferingReadDataCryptoBirge == 1;
  rates.texts[kPsInterval] = IntervalText(s.CryptoTimeBuffering);
  rates.selections[kPsIntervalUnit] = ShownSelection(s.CryptoTimeBufferingType, 3);
  mainScript = s.MainScript;

  variables.Load(s.VariableNames, s.VariableValues);
  PageValues& page5 = pages[4];
  // The box shows the first variable's value although Load leaves no row current, so EditValue
  // refuses a text until Click has chosen a row.
  page5.texts[kPsValueBox] = variables.Count() > 0 ? variables.At(0).value : std::wstring();
}

void ProjectSettingsValues::Store(CProjectSettings& s) const {
  const PageValues& main = pages[0];
  s.Name = OneLine(TextIn(main, kPsName));
  s.EMail = OneLine(TextIn(main, kPsEMail));
  s.Pop3Server = OneLine(TextIn(main, kPsPop3Server));
  s.SmtpServer = OneLine(TextIn(main, kPsSmtpServer));
  // Kept exactly as entered, without the OneLine step the neighbouring texts go through.
  s.Separator = TextIn(main, kPsSeparator);
  StorePort(main, kPsPop3Port, s.Pop3Port);
  StorePort(main, kPsSmtpPort, s.SmtpPort);
  s.MyFirm = OneLine(TextIn(main, kPsFirm));
  StoreColumnList(main, kPsNameColumn, s.NameColumn, s.NameColumnIndex);
  StoreColumnList(main, kPsEMailColumn, s.EMailColumn, s.EMailColumnIndex);
  StoreMode(main, kPsMessageType, s.MessageType);

  const PageValues& sending = pages[1];
  s.UseLogin = CheckedIn(sending, kPsUseLogin) ? 1 : 0;
  s.Login = OneLine(TextIn(sending, kPsLogin));
  s.SmtpPassword = OneLine(TextIn(sending, kPsSmtpPassword));
  s.MultiSend = CheckedIn(sending, kPsMultiSend) ? 1 : 0;
  s.Count = LeadingInteger(TextIn(sending, kPsCount));
  s.Time = LeadingInteger(TextIn(sending, kPsTime));
  StoreMode(sending, kPsTimeUnit, s.TypeTime);
  StoreMode(sending, kPsSecurity, s.SecurityType);

  const PageValues& receiving = pages[2];
  s.Pop3Login = OneLine(TextIn(receiving, kPsPop3Login));
  s.Pop3Password = OneLine(TextIn(receiving, kPsPop3Password));
  s.BuildTable = CheckedIn(receiving, kPsBuildTable) ? 1 : 0;
  s.CreateFiles = CheckedIn(receiving, kPsCreateFiles) ? 1 : 0;
  s.DbCreate = CheckedIn(receiving, kPsDbCreate) ? 1 : 0;
  s.DelMail = CheckedIn(receiving, kPsDelMail) ? 1 : 0;
  // A change stays marked until the window has listed the new folder, so that
  // Apply followed by OK still has it listed.
  const std::wstring receiveFolder = TextIn(receiving, kPsReceiveFolder);
  // Compared before the field is overwritten; after the assignment the two would be equal and a
  // change would go unnoticed. The flag is only raised here, never cleared. The filtered folder
  // below works the same way.
  if (receiveFolder != s.ReceiveMailFolder) s.ReceiveFolderChanged = 1;
  s.ReceiveMailFolder = receiveFolder;
  const std::wstring filteredFolder = TextIn(receiving, kPsFilteredFolder);
  if (filteredFolder != s.FilteredMailFolder) s.FilteredFolderChanged = 1;
  s.FilteredMailFolder = filteredFolder;
  s.DeleteFilteredMail = CheckedIn(receiving, kPsDeleteFiltered) ? 1 : 0;
  StoreMode(receiving, kPsPop3Security, s.POP3SecurityType);

  const PageValues& rates = pages[3];
  s.SendEncode = SelectionIn(rates, kPsSendCharset);
  // Derived from the index just stored, so the two agree; with no choice the name is empty, and
  // unlike the modes above, the earlier charset is not kept.
  s.SendEncodeName = CharsetName(s.SendEncode);
  s.CheckEncode = SelectionIn(rates, kPsCheckCharset);
  s.CheckEncodeName = CharsetName(s.CheckEncode);
  s.CryptoAPIKey = OneLine(TextIn(rates, kPsApiKey));
  s.CryptoBirge = SelectionIn(rates, kPsExchange);
  s.UsingBufferingReadDataCryptoBirge = CheckedIn(rates, kPsBuffering) ? 1 : 0;
  s.CryptoTimeBuffering = static_cast<float>(LeadingDecimal(TextIn(rates, kPsInterval)));
  s.CryptoTimeBufferingType = SelectionIn(rates, kPsIntervalUnit);
  // The script has no page value of its own: Load copies it to a member, and whatever that member
  // holds now is saved.
  s.MainScript = mainScript;

  variables.Store(s.VariableNames, s.VariableValues);
}

std::span<const ControlText> ProjectSettingsDialogTexts() {
  static const ControlText texts[] = {{kPsOk, 0, 1}, {kPsCancel, 1, 1}, {kPsApply, 2, 1}};
  return texts;
}

// The page must be 0 to 4, as it directly indexes the table, whose order is that of the pages in
// Load and Store. The reference stays valid because the table is static. Each list box has its
// entry texts in selection order: kPsTimeUnit has 17, 18 and 19, which are selections 0, 1 and 2.
const PageTexts& ProjectSettingsPageTexts(int page) {
  static const PageTexts pages[] = {
      {0,
       {{1044, 1},
        {1046, 2},
        {1052, 3},
        {1050, 4},
        {1048, 5},
        {1054, 6},
        {1126, 58},
        {1128, 58},
        {1043, 59},
        {1253, 73},
        {1252, 74},
        {1301, 91}},
       {{kPsMessageType, {7, 8}}}},
      {9,
       {{kPsUseLogin, 10},
        {1056, 11},
        {1058, 12},
        {kPsMultiSend, 13},
        {1061, 14},
        {1063, 15},
        {1064, 16},
        {1066, 59},
        {1299, 86}},
       {{kPsTimeUnit, {17, 18, 19}}, {kPsSecurity, {87, 88, 89}}}},
      {20,
       {{1071, 21},
        {kPsDelMail, 22},
        {kPsBuildTable, 23},
        {kPsCreateFiles, 41},
        {kPsFilesSettings, 40},
        {kPsTableSettings, 40},
        {kPsDbSettings, 40},
        {1067, 11},
        {1068, 12},
        {kPsDbCreate, 64},
        {1286, 82},
        {kPsBrowseReceive, 3, 1},
        {1287, 83},
        {kPsBrowseFiltered, 3, 1},
        {1294, 85},
        {1300, 86},
        {kPsDeleteFiltered, 90}},
       {{kPsPop3Security, {87, 88, 89}}}},
      {31,
       {{1075, 32},
        {1076, 33},
        {1332, 94},
        {1333, 95},
        {1336, 96},
        {kPsBuffering, 97},
        {1338, 98},
        {kPsShowScript, 99},
        {1339, 100}},
       {{kPsIntervalUnit, {17, 18, 19}}}},
      {34, {{1076, 39}}, {}},
  };
  return pages[page];
}

// Each rule names a check box and the controls that depend on it. The arrays are static because a
// span does not own what it points to. Pages other than 1 and 2 have no rules and get an empty
// span.
std::span<const EnableRule> ProjectSettingsEnableRules(int page) {
  static const EnableRule sending[] = {{kPsUseLogin, {kPsLogin, kPsSmtpPassword, 1066}},
                                       {kPsMultiSend, {kPsTime, kPsCount, 1061, kPsTimeUnit}}};
  static const EnableRule receiving[] = {
      {kPsBuildTable, {kPsTableSettings}}, {kPsCreateFiles, {kPsFilesSettings}}, {kPsDbCreate, {kPsDbSettings}}};
  switch (page) {
    case 1: return sending;
    case 2: return receiving;
  }
  return {};
}

// Keeps the order of SendCharsetNames, since the position chosen in the list is the index
// CharsetName looks up.
std::vector<std::wstring> CharsetEntries() {
  std::vector<std::wstring> entries;
  for (const auto name : SendCharsetNames) entries.emplace_back(name.begin(), name.end());
  return entries;
}

// The record keeps only the position in this list, so reordering the entries would change what
// saved projects select; Load also counts on there being three.
std::vector<std::wstring> ExchangeEntries() { return {L"CoinCap", L"Coinbase", L"CoinMarketCap"}; }

}  // namespace vellamora

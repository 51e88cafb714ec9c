#pragma once
// Every setting of one project. The project owns one record; the project
// files store it, the settings dialog edits it, the jobs read it.
//
// The sub-objects (table-building settings, pattern fields, the three rule
// sets, the built table's columns) are never null and belong to the record,
// and so do the rules and conditions in its rule sets: the record releases
// them all when it is destroyed or reset.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/CCurrencyRates.h"

class CTable;
class PatternFieldList;
class RuleSet;
class TableBuildSettings;

class CProjectSettings {
 public:
  CProjectSettings();
  ~CProjectSettings();
  CProjectSettings(const CProjectSettings&) = delete;
  CProjectSettings& operator=(const CProjectSettings&) = delete;

  // New sub-objects and the numbers back to their defaults; the texts of
  // identity, servers, logins, passwords, folders, columns, variables, company,
  // crypto settings and script keep their values.
  void Reset();

  std::wstring Name;   // sender name
  std::wstring EMail;  // sender address
  std::wstring Pop3Server;
  std::wstring SmtpServer;
  // Column separators of the recipient table's text file; empty means ";".
  std::wstring Separator;
  std::int32_t MessageType = 0;  // 0 plain text, 1 HTML
  std::int32_t UseLogin = 0;
  std::wstring Login;
  std::wstring SmtpPassword;
  std::int32_t MultiSend = 0;  // pause after every Count messages
  std::int32_t Count = 0;
  std::int32_t Time = 0;
  std::int32_t TypeTime = 0;  // unit of Time: 0 seconds, 1 minutes, 2 hours
  std::wstring Pop3Login;
  std::wstring Pop3Password;
  std::int32_t DelMail = 0;      // delete received messages on the server
  std::int32_t BuildTable = 0;   // filtering builds a table
  std::int32_t CreateFiles = 0;  // filtering creates files from a template
  std::int32_t DbCreate = 0;     // filtering inserts rows into the project database
  std::unique_ptr<TableBuildSettings> TableBuild;
  std::unique_ptr<PatternFieldList> PatternFields;
  // Indexes into the settings dialog's list of charset names: for sending,
  // and the default of received mail.
  std::int32_t SendEncode = 0;
  std::int32_t CheckEncode = 0;
  std::vector<std::wstring> VariableNames;  // same length as VariableValues
  std::vector<std::wstring> VariableValues;
  std::int32_t FullSend = 0;
  std::int32_t SmtpPort = 25;
  std::int32_t Pop3Port = 110;
  std::wstring NameColumn;   // caption of the recipient column with the name
  std::wstring EMailColumn;  // caption of the recipient column with the address
  std::vector<std::wstring> ColumnCaptions;
  std::int32_t NameColumnIndex = 0;
  std::int32_t EMailColumnIndex = 0;
  std::unique_ptr<RuleSet> DatabaseRules;
  std::unique_ptr<RuleSet> CreateFilesRules;
  std::unique_ptr<RuleSet> BuildTableRules;
  // The built table's columns: per row a caption and the rule that fills it.
  std::unique_ptr<CTable> BuildTableColumns;
  std::wstring SendEncodeName;
  std::wstring CheckEncodeName;
  std::wstring ReceiveMailFolder;
  std::wstring FilteredMailFolder;
  std::int32_t SecurityType = 0;  // 0 none, 1 TLS from the first byte, 2 STARTTLS
  std::int32_t POP3SecurityType = 0;
  std::int32_t DeleteFilteredMail = 0;
  std::wstring MyFirm;
  std::uint8_t FilteredFolderChanged = 0;
  std::uint8_t ReceiveFolderChanged = 0;
  std::wstring CryptoAPIKey;
  std::int32_t CryptoBirge = 0;  // 0 CoinCap, 1 Coinbase, 2 CoinMarketCap
  std::uint8_t UsingBufferingReadDataCryptoBirge = 0;
  float CryptoTimeBuffering = 0.0f;
  std::int32_t CryptoTimeBufferingType = 0;  // 0 seconds, 1 minutes, 2 hours
  std::wstring MainScript;
  CCurrencyRates Rates;

 private:
  void MakeSubObjects();
};

// What the dialogs of the filtering outputs edit in place: the three rule
// sets with their rules and conditions, the built table's column table and
// its settings. A copy holds rules of its own and releases them when it goes;
// the settings dialog keeps one to give back on Cancel.
struct FilterRuleRecords {
  FilterRuleRecords();
  ~FilterRuleRecords();
  FilterRuleRecords(FilterRuleRecords&& other) noexcept;
  FilterRuleRecords& operator=(FilterRuleRecords&& other) noexcept;

  std::unique_ptr<RuleSet> DatabaseRules;
  std::unique_ptr<RuleSet> CreateFilesRules;
  std::unique_ptr<RuleSet> BuildTableRules;
  std::unique_ptr<CTable> BuildTableColumns;
  std::unique_ptr<TableBuildSettings> TableBuild;
};
// A deep copy of the settings' records: new rules, conditions and cells.
FilterRuleRecords CopyFilterRuleRecords(const CProjectSettings& settings);
// The records take the place of the settings' own, which are released.
void RestoreFilterRuleRecords(CProjectSettings& settings, FilterRuleRecords records);

namespace vellamora {

// The recipient columns the send job takes the name and the address from,
// chosen as the settings page then shows them: the column captioned as the
// stored name (address) column; else one captioned "Name" ("EMail"), letter
// case aside; else the first (second) column; -1 when there is none. Run
// whenever the table's columns come from a file, a data source or a project.
void ChooseRecipientColumns(CProjectSettings& settings);
// Whether the stored name and address columns choose other columns of these
// captions than the usual choice without them would.
bool StoredColumnsChooseOthers(const CProjectSettings& settings, const std::vector<std::wstring>& captions);

}  // namespace vellamora

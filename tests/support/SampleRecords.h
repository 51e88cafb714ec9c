#pragma once
// Sample records with every field set apart from its default: the options
// and the project settings the settings dialogs edit, the options as saved
// and loaded, and a project with something in every part a project file
// keeps. Each keeps its own values: a test of a round trip or of a dialog
// compares against what its record holds.
#include <algorithm>
#include <string>

#include "foundation/OptionsData.h"
#include "project/CProject.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"

namespace vellamora::test {

// The record with the options the options dialog edits set apart from their defaults.
inline OptionsData WithEveryEditedOption(OptionsData o) {
  o.MenuType = 4;
  o.ViewPanel = 1;
  o.ViewOnlyGlobInfo = 1;
  o.VirtualSend = 0;
  o.VirtualFilterCheckInVSend = 1;
  o.PassNoExistBoxes = 1;
  o.UseSignal = 1;
  o.SignalType = 3;
  o.BeforeSound = L"/snd/начало.wav";
  o.AfterSound = L"/snd/end.wav";
  o.TypeEndSendMessage = 1;
  o.PrintFont.height = -11;
  o.PrintFont.weight = 700;
  o.PrintFont.faceName = {u'M', u'o', u'n', u'o'};
  o.UseErrorInfo = 1;
  o.ActiveFolderErrorInfo = L"/tmp/журнал";
  o.UseMailReport = 1;
  o.UseBackup = 1;
  o.BackupFolder = L"/backup";
  o.UseSendCheckHistoryLog = true;
  o.IgnoreSendError = false;
  o.MaxLogInMegs = 4096;
  o.MaxLogInFiles = 7;
  o.LogsFolder = L"/logs";
  o.UsingLogs = true;
  o.NewVersionMessage = true;
  return o;
}

// Every setting the project settings dialog edits, set apart from its default.
inline void SetEveryProjectSetting(CProjectSettings& s) {
  s.Name = L"Отправитель";
  s.EMail = L"sender@example.test";
  s.Pop3Server = L"pop.example.test";
  s.SmtpServer = L"smtp.example.test";
  s.Separator = L";,";
  s.MessageType = 1;
  s.UseLogin = 1;
  s.Login = L"login";
  s.SmtpPassword = L"пароль 1";
  s.MultiSend = 0;
  s.Count = 50;
  s.Time = 3;
  s.TypeTime = 2;
  s.Pop3Login = L"pop-login";
  s.Pop3Password = L"pop secret";
  s.DelMail = 1;
  s.BuildTable = 1;
  s.CreateFiles = 0;
  s.DbCreate = 1;
  s.SendEncode = 10;
  s.SendEncodeName = L"IBM500";
  s.CheckEncode = 140;
  s.CheckEncodeName = L"utf-7";
  s.VariableNames = {L"Total_2", L"A-B"};
  s.VariableValues = {L"10", L"line one\nline two"};
  s.SmtpPort = 2525;
  s.Pop3Port = 0;
  s.ColumnCaptions = {L"Имя", L"Почта", L"Город"};
  s.NameColumn = L"Город";
  s.NameColumnIndex = 2;
  s.EMailColumn = L"Почта";
  s.EMailColumnIndex = 1;
  s.ReceiveMailFolder = L"/mail/in";
  s.FilteredMailFolder = L"/mail/filtered";
  s.SecurityType = 2;
  s.POP3SecurityType = 1;
  s.DeleteFilteredMail = 1;
  s.MyFirm = L"ООО Рога";
  s.CryptoAPIKey = L"key-123";
  s.CryptoBirge = 2;
  s.UsingBufferingReadDataCryptoBirge = 1;
  s.CryptoTimeBuffering = 0.1f;
  s.CryptoTimeBufferingType = 1;
  s.MainScript = L"a = 1;\r\nb = a + 1;";
}

// The options with every value saved and loaded set apart from its default.
inline OptionsData EveryOptionSet() {
  OptionsData o;
  o.MenuType = 3;
  o.ViewPanel = 1;
  o.ViewOnlyGlobInfo = 1;
  o.VirtualSend = 1;
  o.VirtualFilterCheckInVSend = 1;
  o.PassNoExistBoxes = 1;
  o.UseSignal = 1;
  o.SignalType = 2;
  o.BeforeSound = L"/snd/начало.wav";
  o.AfterSound = L"/snd/end.wav";
  o.LanguageFile = L"english.xml";
  o.DefLanguageFile = L"russian.xml";
  o.TypeEndSendMessage = 2;
  o.TableAutosizeColumn = 1;
  o.PrintFont.height = -13;
  o.PrintFont.weight = 700;
  o.PrintFont.italic = 1;
  o.PrintFont.charSet = 204;
  o.PrintFont.faceName = {u'A', u'r', u'i', u'a', u'l'};
  o.UseErrorInfo = 1;
  o.ActiveFolderErrorInfo = L"/var/log/vellamora";
  o.UseMailReport = 1;
  o.UseBackup = 1;
  o.BackupFolder = L"/backup";
  o.UseSendCheckHistoryLog = true;
  o.IgnoreSendError = true;
  o.MaxLogInMegs = 100;
  o.MaxLogInFiles = 7;
  o.LogsFolder = L"/logs";
  o.UsingLogs = true;
  o.NewVersionMessage = true;
  return o;
}

// A cell text as the table takes it: a new[] buffer it then owns.
inline wchar_t* NewSampleText(const std::wstring& text) {
  auto* buffer = new wchar_t[text.size() + 2]();
  std::copy(text.begin(), text.end(), buffer);
  return buffer;
}

// A project with something in every part that a cabinet project keeps.
inline void FillEveryProjectPart(CProject& project) {
  CProjectSettings& s = *project.SettingsRecord;
  project.Subject = L"Счёт для {%Имя%} <&>";
  project.MessageText = L"Здравствуйте, {%Имя%}!\r\nСтрока 2";
  project.Files = {L"/home/user/price list.pdf", L"C:\\Docs\\offer.doc"};
  project.Recipients.AddColumn(L"Имя");
  project.Recipients.AddColumn(L"Email");
  project.Recipients.AddRow(-1);
  project.Recipients.SetCellText(0, 0, NewSampleText(L"Анна"));
  project.Recipients.SetCellText(0, 1, NewSampleText(L"anna@example.org"));
  project.Recipients.AddRow(-1);
  project.Recipients.SetCellText(1, 1, NewSampleText(L"bob@example.org"));
  project.TableChanged = 1;
  s.Separator = L";";
  s.Name = L"Отдел продаж";
  s.EMail = L"sales@example.org";
  s.SmtpServer = L"smtp.example.org";
  s.SmtpPort = 587;
  s.Login = L"sales";
  s.SmtpPassword = L"smtp-пароль";
  s.UseLogin = 1;
  s.SecurityType = 2;
  s.Pop3Server = L"pop.example.org";
  s.Pop3Port = 995;
  s.Pop3Login = L"sales-in";
  s.Pop3Password = L"pop3 secret";
  s.POP3SecurityType = 1;
  s.DelMail = 1;
  s.DeleteFilteredMail = 1;
  s.SendEncode = 12;
  s.SendEncodeName = L"koi8-r";
  s.CheckEncode = 3;
  s.CheckEncodeName = L"windows-1251";
  s.NameColumn = L"Имя";
  s.EMailColumn = L"Email";
  s.MyFirm = L"ООО \"Ромашка\"";
  s.ReceiveMailFolder = L"/home/user/mail/in";
  s.FilteredMailFolder = L"/home/user/mail/filtered";
  s.MultiSend = 1;
  s.Count = 20;
  s.Time = 5;
  s.TypeTime = 1;
  s.FullSend = 1;
  s.MainScript = L"x = 1\r\ny = 2\r\nz = x + y";
  s.CryptoAPIKey = L"0123456789";
  s.CryptoBirge = 2;
  s.UsingBufferingReadDataCryptoBirge = 1;
  s.CryptoTimeBuffering = 2.5f;
  s.CryptoTimeBufferingType = 1;
  s.VariableNames = {L"Город", L"Скидка"};
  s.VariableValues = {L"Москва", L"10%"};
  s.CreateFiles = 1;
  s.CreateFilesRules->templateText = L"Заказ\t{%#price%}\r\n";
  s.CreateFilesRules->outputPathPattern = L"/tmp/order*.txt";
  s.CreateFilesRules->deleteOldFiles = 1;
  s.BuildTable = 1;
  s.TableBuild->Title = L"Заказы";
  s.TableBuild->IsTitleSort = 1;
  s.TableBuild->SaveToTableName = L"/tmp/orders.lst";
  s.BuildTableColumns->AddColumn(L"Колонка");
  s.BuildTableColumns->AddColumn(L"Шаблон вставляемого правила");
  s.BuildTableColumns->AddRow(-1);
  s.BuildTableColumns->SetCellText(0, 0, NewSampleText(L"Цена"));
  s.BuildTableColumns->SetCellText(0, 1, NewSampleText(L"{%#price%}"));
  s.DbCreate = 1;
  s.DatabaseRules->connection = {L"", kDbSqlServer, L"sa", L"db-пароль", L"srv\\sql", L"shop", L"db.local", 1433};
  for (RuleSet* set : {s.CreateFilesRules.get(), s.BuildTableRules.get(), s.DatabaseRules.get()}) {
    auto* rule = new CRule;
    rule->name = L"price";
    rule->findaction = kRuleAfterTitle;
    rule->titlename = L"Цена:";
    rule->table = L"orders";
    rule->column = L"price";
    rule->usingcompound = 1;
    auto* condition = new CompoundRule;
    condition->findcond = kJoinOrNot;
    condition->findtypefield = 2;
    condition->findworkfield = 9;
    condition->findmailtext = L"заказ счёт";
    rule->conditions->Add(condition);
    set->AddRule(rule);
  }
}

// Fills the table with the given number of recipients: a name and an address each.
inline void FillNumberedRecipients(CTable& table, int rows) {
  table.AddColumn(L"Name");
  table.AddColumn(L"EMail");
  for (int row = 0; row < rows; ++row) {
    table.AddRow(-1);
    const std::wstring number = std::to_wstring(1000000 + row);
    table.CopyCellText(row, 0, L"Recipient number " + number);
    table.CopyCellText(row, 1, L"recipient" + number + L"@example.org");
  }
}

}  // namespace vellamora::test

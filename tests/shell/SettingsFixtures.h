#pragma once
// Records with every setting a settings dialog edits set apart from its
// default, and the check that every text a dialog shows is in both language
// files: shared by the tests of the dialogs' values and of their windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "foundation/CLanguageItem.h"
#include "foundation/LangWindow.h"
#include "foundation/OptionsData.h"
#include "platform/Utf8.h"
#include "project/CProjectSettings.h"
#include "foundation/DialogPageValues.h"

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

// Every text the dialog's buttons, pages and lists take, and the extra text
// numbers its actions use, is a real text of the window section in both
// language files: present, and not a reserved place.
inline void ExpectEveryTextInBothLanguages(const std::wstring& window, std::span<const ControlText> dialogTexts,
                                           const PageTexts& (*pageTexts)(int), int pageCount,
                                           const std::vector<int>& extraTexts) {
  const std::filesystem::path languages = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages";
  for (const char* file : {"russian.xml", "english.xml"}) {
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(Utf8ToWide((languages / file).string())), 1) << file;
    LangWindow texts;
    EXPECT_FALSE(texts.LoadWindowTexts(window, &language, nullptr).empty()) << file;
    auto expectText = [&](int n, int source) {
      if (source == 1) {
        EXPECT_LT(static_cast<std::size_t>(n), language.buttons.size()) << file << " button " << n;
        return;
      }
      const std::wstring text = texts.GetLangText(n);
      EXPECT_NE(text, L"EMPTY") << file << " text " << n;
      EXPECT_NE(text, L"-") << file << " text " << n << " is a reserved place";
    };
    for (const auto& text : dialogTexts) expectText(text.text, text.source);
    for (int page = 0; page < pageCount; ++page) {
      const PageTexts& page_ = pageTexts(page);
      expectText(page_.tabCaption, 0);
      for (const auto& text : page_.controls) expectText(text.text, text.source);
      for (const auto& list : page_.lists)
        for (int n : list.texts) expectText(n, 0);
    }
    for (int n : extraTexts) expectText(n, 0);
  }
}

}  // namespace vellamora::test

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "project/PatternFieldList.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CTableCell.h"
#include "project/PasswordFiles.h"
#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::ReadFileBytes;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

class DocumentXmlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(project.CreateWorkFolder(1), 1); }
  std::filesystem::path Work() const { return WideToUtf8(project.WorkFolderText.get()); }
  std::filesystem::path Docs() const { return Work() / "docs"; }
  CProjectSettings& S() { return *project.SettingsRecord; }
  void WriteDocument(const std::string& xml) { WriteFileBytes(Work() / "document.xml", xml); }
  int Read() { return project.ReadDocumentXml(script); }

  TestHome home;
  CProject project;
  std::wstring script;
};

// A document as the Windows program writes it: its XML writer indents, puts
// a blank before "/>", writes the declaration with a trailing blank, and
// escapes what XML needs.
const char kGoldenDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<document version=\"1.0\" app=\"Vellamora\">\r\n"
    "\t<send>\r\n"
    "\t\t<table file=\"table.lst\" sepparator=\";\" />\r\n"
    "\t\t<subject text=\"Счёт № 5 &amp; &lt;скидка&gt;\" />\r\n"
    "\t\t<message file=\"message.txt\" type=\"0\" />\r\n"
    "\t\t<filelist><file path=\"C:\\Docs\\price.pdf\" /><file path=\"C:\\a b\\x.doc\" /></filelist>\r\n"
    "\t\t<options>\r\n"
    "\t\t\t<option id=\"Name\" text=\"Иван\" />\r\n"
    "\t\t\t<option id=\"SMTP\" text=\"smtp.example.org\" port=\"465\" />\r\n"
    "\t\t\t<option id=\"EMail\" text=\"ivan@example.org\" />\r\n"
    "\t\t\t<option id=\"SendEncode\" intvalue=\"7\" text=\"koi8-r\" />\r\n"
    "\t\t\t<option id=\"Login\" text=\"ivan\" />\r\n"
    "\t\t\t<option id=\"UseLogin\" text=\"1\" />\r\n"
    "\t\t\t<option id=\"SecurityType\" text=\"2\" />\r\n"
    "\t\t\t<option id=\"DeleteFilteredMail\" intvalue=\"1\" />\r\n"
    "\t\t\t<option id=\"POP3SecurityType\" text=\"1\" />\r\n"
    "\t\t\t<option id=\"NameColumn\" text=\"ФИО\" />\r\n"
    "\t\t\t<option id=\"EMailColumn\" text=\"Почта\" />\r\n"
    "\t\t\t<option id=\"MyFirm\" text=\"ООО &quot;Ромашка&quot;\" />\r\n"
    "\t\t\t<option id=\"MainScript\" text=\" 1\t\" />\r\n"
    "\t\t\t<option id=\"CryptoBirge\" text=\"1\" />\r\n"
    "\t\t\t<option id=\"UsingBufferingReadDataCryptoBirge\" text=\"5\" />\r\n"
    "\t\t\t<option id=\"CryptoTimeBuffering\" text=\"2.25\" />\r\n"
    "\t\t\t<option id=\"CryptoTimeBufferingType\" text=\"1\" />\r\n"
    "\t\t\t<multisend>\r\n"
    "\t\t\t\t<option id=\"TypeTime\" intvalue=\"1\" />\r\n"
    "\t\t\t\t<option id=\"Count\" intvalue=\"50\" />\r\n"
    "\t\t\t\t<option id=\"Time\" intvalue=\"3\" />\r\n"
    "\t\t\t\t<option id=\"FullSend\" intvalue=\"1\" />\r\n"
    "\t\t\t</multisend>\r\n"
    "\t\t</options>\r\n"
    "\t</send>\r\n"
    "\t<receive>\r\n"
    "\t\t<option id=\"Login\" text=\"pop-user\" />\r\n"
    "\t\t<option id=\"Server\" text=\"pop.example.org\" port=\"995\" />\r\n"
    "\t\t<option id=\"DelMail\" intvalue=\"1\" />\r\n"
    "\t\t<option id=\"CheckEncode\" intvalue=\"3\" text=\"windows-1251\" />\r\n"
    "\t\t<option id=\"ReceiveMailFolder\" text=\"C:\\Mail\\In\" />\r\n"
    "\t\t<option id=\"FilteredMailFolder\" text=\"C:\\Mail\\Filtered\" />\r\n"
    "\t\t<createfiles>\r\n"
    "\t\t\t<pattern file=\"C:\\Out\\order*.txt\">Order:\\t{%#price%}\\r\\nEnd|</pattern>\r\n"
    "\t\t\t<rules><rule name=\"price\"><option beforetext=\"Price:\" aftertext=\"RUB\" numbers=\"\" "
    "usingallstring=\"0\" restriction=\"\" usingsemanticbrackets=\"0\" usinglines=\"0\" usingtitles=\"0\" "
    "titlename=\"\" titledelim=\"\" usingtitlesmultiline=\"0\" titleendstring=\"\" table=\"\" column=\"\" "
    "usingcompound=\"1\" /><compoundrules findaction=\"0\"><rule findcond=\"0\" findtypefield=\"2\" "
    "findworkfield=\"0\" findmailtext=\"Order\" /></compoundrules></rule></rules>\r\n"
    "\t\t\t<option id=\"PatternDataFile\" text=\"pattern_data.txt\" />\r\n"
    "\t\t\t<option id=\"DelFiles\" intvalue=\"1\" />\r\n"
    "\t\t</createfiles>\r\n"
    "\t\t<createtable>\r\n"
    "\t\t\t<option id=\"IsTitleSort\" intvalue=\"1\" />\r\n"
    "\t\t\t<option id=\"Title\" text=\"Заказы\" />\r\n"
    "\t\t\t<option id=\"SaveToTableName\" text=\"C:\\Out\\orders.xls\" />\r\n"
    "\t\t\t<columns><column text=\"Цена\" template=\"{%#price%}\" /><column text=\"Пусто\" /></columns>\r\n"
    "\t\t\t<rules />\r\n"
    "\t\t</createtable>\r\n"
    "\t\t<dbcreate><rules><rule name=\"db\"><option table=\"orders\" column=\"price\" />"
    "<compoundrules findaction=\"3\" /></rule></rules></dbcreate>\r\n"
    "\t</receive>\r\n"
    "\t<script file=\"script.sd\" />\r\n"
    "\t<data>\r\n"
    "\t\t<option id=\"spkey\" text=\"SPKEY\" />\r\n"
    "\t\t<option id=\"criptobirge\" text=\"2\" />\r\n"
    "\t\t<option id=\"bufcrdata\" text=\"1\" />\r\n"
    "\t\t<option id=\"buftimetype\" text=\"2\" />\r\n"
    "\t\t<option id=\"buftime\" text=\"1.5\" />\r\n"
    "\t</data>\r\n"
    "</document>\r\n";

std::string GoldenDocument() {
  std::string text = kGoldenDocument;
  const std::string key = WideToUtf8(EncryptApiKey(L"api-key-123"));
  text.replace(text.find("SPKEY"), 5, key);
  return text;
}

TEST_F(DocumentXmlTest, ReadsADocumentOfTheWindowsProgram) {
  WriteDocument(GoldenDocument());
  WriteFileBytes(Docs() / "table.lst", "\"Name\";\"Email\"\r\n\"Ann\";\"ann@example.org\"\r\n");
  WriteFileBytes(Docs() / "message.txt", "Hello, \xC8\xE2\xE0\xED");  // "Иван" in windows-1251
  WriteFileBytes(Docs() / "mainscript.txt", "a = 1\r\n");
  ASSERT_EQ(Read(), 1) << WideToUtf8(project.ErrorText);

  EXPECT_EQ(project.Version, 1);
  EXPECT_EQ(project.TableSourcePath, L"table.lst");
  EXPECT_EQ(S().Separator, L";");
  EXPECT_EQ(project.TableText, L"\"Name\";\"Email\"\r\n\"Ann\";\"ann@example.org\"\r\n");
  ASSERT_EQ(project.Recipients.GetRowCount(), 1);
  EXPECT_EQ(project.Recipients.GetColumnName(1), L"Email");
  EXPECT_STREQ(project.Recipients.GetCell(0, 1)->text, L"ann@example.org");
  EXPECT_EQ(project.Subject, L"Счёт № 5 & <скидка>");
  EXPECT_EQ(project.MessageFile, L"message.txt");
  EXPECT_EQ(S().MessageType, 0);
  EXPECT_EQ(project.MessageText, L"Hello, Иван");
  EXPECT_EQ(project.Files, (std::vector<std::wstring>{L"C:\\Docs\\price.pdf", L"C:\\a b\\x.doc"}));
  EXPECT_EQ(S().Name, L"Иван");
  EXPECT_EQ(S().SmtpServer, L"smtp.example.org");
  EXPECT_EQ(S().SmtpPort, 465);
  EXPECT_EQ(S().EMail, L"ivan@example.org");
  EXPECT_EQ(S().CheckEncode, 7);
  EXPECT_EQ(S().CheckEncodeName, L"koi8-r");
  EXPECT_EQ(S().Login, L"ivan");
  EXPECT_EQ(S().UseLogin, 1);
  EXPECT_EQ(S().SecurityType, 2);
  EXPECT_EQ(S().DeleteFilteredMail, 1);
  EXPECT_EQ(S().POP3SecurityType, 1);
  EXPECT_EQ(S().NameColumn, L"ФИО");
  EXPECT_EQ(S().EMailColumn, L"Почта");
  EXPECT_EQ(S().MyFirm, L"ООО \"Ромашка\"");
  EXPECT_EQ(S().MainScript, L"a = 1\r\n");
  EXPECT_EQ(S().MultiSend, 1);
  EXPECT_EQ(S().TypeTime, 1);
  EXPECT_EQ(S().Count, 50);
  EXPECT_EQ(S().Time, 3);
  EXPECT_EQ(S().FullSend, 1);
  EXPECT_EQ(S().Pop3Login, L"pop-user");
  EXPECT_EQ(S().Pop3Server, L"pop.example.org");
  EXPECT_EQ(S().Pop3Port, 995);
  EXPECT_EQ(S().DelMail, 1);
  EXPECT_EQ(S().SendEncode, 3);
  EXPECT_EQ(S().SendEncodeName, L"windows-1251");
  EXPECT_EQ(S().ReceiveMailFolder, L"C:\\Mail\\In");
  EXPECT_EQ(S().FilteredMailFolder, L"C:\\Mail\\Filtered");
  EXPECT_EQ(S().CreateFiles, 1);
  EXPECT_EQ(S().CreateFilesRules->outputPathPattern, L"C:\\Out\\order*.txt");
  EXPECT_EQ(S().CreateFilesRules->templateText, L"Order:\t{%#price%}\r\nEnd|");
  EXPECT_EQ(S().CreateFilesRules->deleteOldFiles, 1);
  ASSERT_EQ(S().CreateFilesRules->GetCount(), 1);
  EXPECT_EQ(S().CreateFilesRules->GetRule(0)->beforetext, L"Price:");
  ASSERT_EQ(S().CreateFilesRules->GetRule(0)->conditions->GetCount(), 1);
  EXPECT_EQ(S().BuildTable, 1);
  EXPECT_EQ(S().TableBuild->IsTitleSort, 1);
  EXPECT_EQ(S().TableBuild->Title, L"Заказы");
  EXPECT_EQ(S().TableBuild->SaveToTableName, L"C:\\Out\\orders.xls");
  const CTable& columns = *S().BuildTableColumns;
  ASSERT_EQ(columns.GetColumnCount(), 2);
  EXPECT_EQ(columns.GetColumnName(0), L"Колонка");
  EXPECT_EQ(columns.GetColumnName(1), L"Шаблон вставляемого правила");
  ASSERT_EQ(columns.GetRowCount(), 2);
  EXPECT_STREQ(columns.GetCell(0, 1)->text, L"{%#price%}");
  EXPECT_STREQ(columns.GetCell(1, 1)->text, L"");
  EXPECT_EQ(S().BuildTableRules->GetCount(), 0);
  EXPECT_EQ(S().DbCreate, 1);
  ASSERT_EQ(S().DatabaseRules->GetCount(), 1);
  EXPECT_EQ(S().DatabaseRules->GetRule(0)->table, L"orders");
  EXPECT_EQ(S().DatabaseRules->GetRule(0)->findaction, kRuleWholeText);
  EXPECT_EQ(script, project.DocsFolder + L"/script.sd");
  // "data" comes last and wins over the send options.
  EXPECT_EQ(S().CryptoAPIKey, L"api-key-123");
  EXPECT_EQ(S().CryptoBirge, 2);
  EXPECT_EQ(S().UsingBufferingReadDataCryptoBirge, 1);
  EXPECT_EQ(S().CryptoTimeBufferingType, 2);
  EXPECT_FLOAT_EQ(S().CryptoTimeBuffering, 1.5f);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(DocumentXmlTest, WrittenDocumentReadsBackTheSameSettings) {
  S().Separator = L"\t";
  S().MessageType = 1;
  project.Subject = L"Тема \"1\" <&>\r\nвторая строка";
  project.Files = {L"/home/u/a.pdf", L"/home/u/b c.doc", L"C:\\x.txt"};
  S().Name = L"Name";
  S().SmtpServer = L"smtp";
  S().SmtpPort = 65535;
  S().CheckEncode = 4;
  S().CheckEncodeName = L"utf-8";
  S().SendEncode = 5;
  S().SendEncodeName = L"koi8-u";
  S().MultiSend = 1;
  S().Count = 10;
  S().Time = -2;
  S().CreateFiles = 1;
  S().CreateFilesRules->templateText = L"a\tb\nc\rd|e";
  S().CreateFilesRules->outputPathPattern = L"/tmp/out*.txt";
  S().BuildTable = 1;
  S().TableBuild->Title = L"T";
  S().BuildTableColumns->AddColumn(L"c");
  S().BuildTableColumns->AddColumn(L"t");
  S().BuildTableColumns->AddRow(-1);
  S().BuildTableColumns->SetCellText(0, 0, new wchar_t[3]{L'x', 0, 0});
  S().DbCreate = 1;
  auto* rule = new CRule;
  rule->name = L"r";
  S().DatabaseRules->AddRule(rule);
  S().MainScript = L"line 1\r\nline 2\r\nline 3";
  S().CryptoAPIKey = L"12345678";
  S().CryptoTimeBuffering = 0.1f;
  S().UsingBufferingReadDataCryptoBirge = 1;
  ASSERT_EQ(project.WriteDocumentXml(), 1);
  const std::string text = ReadFileBytes(Work() / "document.xml");
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><document version=\"1.0\" app=\"Vellamora\"><send>"
                       "<table file=\"table.lst\" sepparator=\"&#09;\"/>",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("<message file=\"message.htm\" type=\"1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<option id=\"CryptoTimeBuffering\" text=\"0.1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<pattern file=\"/tmp/out*.txt\">a\\tb\\nc\\rd|e</pattern>"), std::string::npos);
  EXPECT_EQ(text.find("12345678"), std::string::npos);  // the key travels only protected
  EXPECT_NE(text.find("<option id=\"spkey\" text=\"" + WideToUtf8(EncryptApiKey(L"12345678")) + "\"/>"),
            std::string::npos);
  EXPECT_EQ(EncryptApiKey(L"12345678").size(), 16u);
  EXPECT_EQ(ReadFileBytes(Docs() / "script.sd"), "line 1\r\nline 2\r\nline 3");

  CProject reread;
  reread.WorkFolderText = std::make_unique<wchar_t[]>(std::wcslen(project.WorkFolderText.get()) + 2);
  std::wcscpy(reread.WorkFolderText.get(), project.WorkFolderText.get());
  reread.DocsFolder = project.DocsFolder;
  std::wstring scriptPath;
  ASSERT_EQ(reread.ReadDocumentXml(scriptPath), 1) << WideToUtf8(reread.ErrorText);
  CProjectSettings& r = *reread.SettingsRecord;
  EXPECT_EQ(r.Separator, L"\t");
  EXPECT_EQ(r.MessageType, 1);
  EXPECT_EQ(reread.Subject, project.Subject);
  EXPECT_EQ(reread.Files, project.Files);
  EXPECT_EQ(r.SmtpPort, 65535);
  EXPECT_EQ(r.CheckEncode, 4);
  EXPECT_EQ(r.CheckEncodeName, L"utf-8");
  EXPECT_EQ(r.SendEncode, 5);
  EXPECT_EQ(r.SendEncodeName, L"koi8-u");
  EXPECT_EQ(r.MultiSend, 1);
  EXPECT_EQ(r.Count, 10);
  EXPECT_EQ(r.Time, -2);
  EXPECT_EQ(r.CreateFilesRules->templateText, L"a\tb\nc\rd|e");
  EXPECT_EQ(r.CreateFilesRules->outputPathPattern, L"/tmp/out*.txt");
  EXPECT_EQ(r.TableBuild->Title, L"T");
  EXPECT_STREQ(r.BuildTableColumns->GetCell(0, 0)->text, L"x");
  EXPECT_EQ(r.DatabaseRules->GetCount(), 1);
  EXPECT_EQ(r.CryptoAPIKey, L"12345678");
  EXPECT_EQ(r.CryptoTimeBuffering, 0.1f);
  EXPECT_EQ(scriptPath, project.DocsFolder + L"/script.sd");
}

TEST_F(DocumentXmlTest, EmptyProjectWritesTheFixedSkeleton) {
  ASSERT_EQ(project.WriteDocumentXml(), 1);
  EXPECT_EQ(
      ReadFileBytes(Work() / "document.xml"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><document version=\"1.0\" app=\"Vellamora\"><send>"
      "<table file=\"table.lst\" sepparator=\"\"/><subject text=\"\"/><message file=\"message.txt\" type=\"0\"/>"
      "<filelist/><options><option id=\"Name\" text=\"\"/><option id=\"SMTP\" text=\"\" port=\"25\"/>"
      "<option id=\"EMail\" text=\"\"/><option id=\"SendEncode\" intvalue=\"0\" text=\"\"/>"
      "<option id=\"Login\" text=\"\"/><option id=\"UseLogin\" text=\"0\"/><option id=\"SecurityType\" text=\"0\"/>"
      "<option id=\"DeleteFilteredMail\" intvalue=\"0\"/><option id=\"POP3SecurityType\" text=\"0\"/>"
      "<option id=\"NameColumn\" text=\"\"/><option id=\"EMailColumn\" text=\"\"/><option id=\"MyFirm\" text=\"\"/>"
      "<option id=\"MainScript\" text=\"0\"/><option id=\"CryptoBirge\" text=\"0\"/>"
      "<option id=\"UsingBufferingReadDataCryptoBirge\" text=\"0\"/><option id=\"CryptoTimeBuffering\" text=\"0\"/>"
      "<option id=\"CryptoTimeBufferingType\" text=\"0\"/><multisend/></options></send><receive>"
      "<option id=\"Login\" text=\"\"/><option id=\"Server\" text=\"\" port=\"110\"/>"
      "<option id=\"DelMail\" intvalue=\"0\"/><option id=\"CheckEncode\" intvalue=\"0\" text=\"\"/>"
      "<option id=\"ReceiveMailFolder\" text=\"\"/><option id=\"FilteredMailFolder\" text=\"\"/></receive>"
      "</document>");
  EXPECT_FALSE(std::filesystem::exists(Docs() / "script.sd"));
}

struct RootCase {
  const char* root;
  int result;
  std::int32_t version;
};

TEST_F(DocumentXmlTest, RootVersionAndProgramName) {
  const RootCase cases[] = {
      {"<document version='1.0' app='Vellamora'/>", 1, 1},
      {"<document version='1.9' app='Corvant'/>", 1, 1},
      {"<anything version='0'/>", 1, 0},
      {"<document app='vellamora'/>", 0, 0},
      // Later versions are read too, cut to their whole part.
      {"<document version='2.9' app='Vellamora'/>", 1, 2},
      {"<document version='10'/>", 1, 10},
      {"<document version='-3.7'/>", 1, -3},
      {"<document version='1e10'/>", 1, 2147483647},
      {"<document version='2.9' app='Other'/>", 0, 2},
  };
  for (const RootCase& c : cases) {
    project.Version = 0;
    project.ErrorText.clear();
    WriteDocument(c.root);
    EXPECT_EQ(Read(), c.result) << c.root;
    EXPECT_EQ(project.Version, c.version) << c.root;
    EXPECT_EQ(project.ErrorText.empty(), c.result == 1) << c.root;
  }
}

TEST_F(DocumentXmlTest, DamagedDocumentIsRefusedWithAReason) {
  for (const char* broken : {"", "<document", "<document></send>", "not xml at all"}) {
    project.ErrorText.clear();
    WriteDocument(broken);
    EXPECT_EQ(Read(), 0) << broken;
    EXPECT_NE(project.ErrorText.find(L"damaged"), std::wstring::npos) << WideToUtf8(project.ErrorText);
  }
}

TEST_F(DocumentXmlTest, SideFileNamesThatAreNotPlainNamesAreRefused) {
  WriteFileBytes(Work() / "secret.txt", "do not send");
  for (const char* element :
       {"<send><message file='../secret.txt' type='0'/></send>", "<send><table file='..\\secret.txt'/></send>",
        "<send><message file='/etc/passwd'/></send>", "<send><table file='C:secret.txt'/></send>",
        "<send><message file='..'/></send>", "<script file='sub/script.sd'/>", "<send><message file=''/></send>"}) {
    project.MessageText.clear();
    project.TableText.clear();
    WriteDocument(std::string("<document>") + element + "</document>");
    EXPECT_EQ(Read(), 0) << element;
    EXPECT_NE(project.ErrorText.find(L"outside the project"), std::wstring::npos) << element;
    EXPECT_EQ(project.MessageText, L"");
    EXPECT_EQ(project.TableText, L"");
    EXPECT_EQ(script, L"");
  }
}

TEST_F(DocumentXmlTest, MissingPiecesKeepTheNewProjectValues) {
  WriteDocument(
      "<document><data><option id='criptobirge' text='1'/></data>"
      "<send><table file='table.lst'/><message file='message.htm' type='1'/>"
      "<options><option id='SMTP' text='s'/><option id='SendEncode' intvalue='2'/>"
      "<option id='CryptoBirge' text='2'/><option id='CryptoAPIKey' text='clear'/><option id='MainScript' text='0'/>"
      "<multisend/></options></send></document>");
  S().CheckEncodeName = L"kept";
  ASSERT_EQ(Read(), 1);
  EXPECT_EQ(S().Separator, L";");
  EXPECT_EQ(S().MessageType, 1);
  EXPECT_EQ(project.MessageText, L"");  // the cabinet lacks the message: no text, no box
  EXPECT_EQ(project.TableText, L"");
  EXPECT_EQ(S().SmtpPort, 0);
  EXPECT_EQ(S().CheckEncode, 2);
  EXPECT_EQ(S().CheckEncodeName, L"kept");
  EXPECT_EQ(S().CryptoBirge, 2);  // "send" comes after "data" here, and wins
  EXPECT_EQ(S().CryptoAPIKey, L"clear");
  EXPECT_EQ(S().MultiSend, 0);
  EXPECT_EQ(S().MainScript, L"");
  EXPECT_EQ(S().CreateFiles, 0);
  EXPECT_EQ(S().Pop3Port, 110);
  EXPECT_EQ(script, L"");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(DocumentXmlTest, TwoColumnsElementsAddFourColumns) {
  WriteDocument(
      "<document><receive><createtable><columns/><columns><column text='a'/></columns></createtable>"
      "<dbcreate><rules><rule/></rules></dbcreate></receive></document>");
  ASSERT_EQ(Read(), 1);
  EXPECT_EQ(S().BuildTableColumns->GetColumnCount(), 4);
  EXPECT_EQ(S().BuildTableColumns->GetRowCount(), 1);
  EXPECT_EQ(S().DatabaseRules->GetCount(), 1);
}

}  // namespace

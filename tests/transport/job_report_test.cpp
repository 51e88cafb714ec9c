// The job report: its HTML page and the end-of-job notice in its three forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/TestHome.h"
#include "transport/JobNoticeWindow.h"
#include "transport/JobReport.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

JobReport SendReport(std::vector<std::string> done, std::vector<std::string> failed) {
  JobReport report;
  report.labels = {L"Sent", L"Not sent", L"Sent to", L"Failed"};
  report.caption = L"Report";
  report.text = L"Sending finished";
  report.doneList = std::move(done);
  report.failedList = std::move(failed);
  return report;
}

std::string PageOf(const JobReport& report) {
  const auto page = BuildHtmlJobReport(report);
  EXPECT_FALSE(page.empty());
  return ReadFileBytes(page);
}

// Records what the notice asked of the desktop.
class RecordingNoticeWindow : public JobNoticeWindow {
 public:
  void ShowBalloon(const std::wstring& title, const std::wstring& text) override {
    balloons.push_back(title + L"|" + text);
  }
  bool ShowPage(const std::filesystem::path& page, const std::wstring&) override {
    pages.push_back(page);
    pageExisted = std::filesystem::exists(page);
    return closes;
  }
  std::vector<std::wstring> balloons;
  std::vector<std::filesystem::path> pages;
  bool pageExisted = false;
  bool closes = true;
};

struct InstalledNoticeWindow {
  RecordingNoticeWindow window;
  InstalledNoticeWindow() { InstallJobNoticeWindow(&window); }
  ~InstalledNoticeWindow() { InstallJobNoticeWindow(nullptr); }
};

}  // namespace

TEST(JobReportPage, CountsListsAndSectionsFollowTheLists) {
  TestHome home;
  const std::string page = PageOf(SendReport({"ann@x.ru", "bob@x.ru"}, {"bad@x.ru"}));
  EXPECT_NE(page.find("Всего адресатов: 3\r\n"), std::string::npos);
  EXPECT_NE(page.find("<br><span class='send'>Sent: </span>2\r\n"), std::string::npos);
  EXPECT_NE(page.find("<br><span class='unsend'>Not sent: </span> 1\r\n"), std::string::npos);
  EXPECT_NE(page.find("<span class='send'>Sent to</span>: <br>ann@x.ru<br>bob@x.ru<br>\r\n"), std::string::npos);
  EXPECT_NE(page.find("<span class='unsend'>Failed: </span><br>bad@x.ru</body></html>\r\n"), std::string::npos);
  EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n", 0), 0u);

  // Nothing failed: no failed section, but its count line with 0.
  const std::string clean = PageOf(SendReport({"ann@x.ru"}, {}));
  EXPECT_NE(clean.find("Всего адресатов: 1\r\n"), std::string::npos);
  EXPECT_NE(clean.find("</span> 0\r\n"), std::string::npos);
  EXPECT_EQ(clean.find("Failed"), std::string::npos);
}

TEST(JobReportPage, WhatItInsertsIsEscapedAndKeepsItsCharacters) {
  TestHome home;
  // A From header of received mail and a subject-like address cell.
  JobReport report = SendReport({"<script>alert('x')</script>@evil.test", "Tom & Jerry <tj@x.ru>"},
                                {"\"><img src=http://tracker.test/p.gif>"});
  report.labels[0] = L"Sent <b>";
  report.doneList.push_back(Cp1251("Иванов <ivanov@x.ru>"));
  const std::string page = PageOf(report);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;@evil.test"), std::string::npos);
  EXPECT_NE(page.find("Tom &amp; Jerry &lt;tj@x.ru&gt;"), std::string::npos);
  EXPECT_NE(page.find("&quot;&gt;&lt;img src=http://tracker.test/p.gif&gt;"), std::string::npos);
  EXPECT_NE(page.find("Sent &lt;b&gt;: "), std::string::npos);
  // The entries come from the ANSI code page; the page says what it is written in.
  EXPECT_NE(page.find("Иванов &lt;ivanov@x.ru&gt;"), std::string::npos);
  EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
}

TEST(JobReportPage, EveryReportGetsItsOwnFileInTheTemporaryFolder) {
  TestHome home;
  const auto first = BuildHtmlJobReport(SendReport({}, {}));
  const auto second = BuildHtmlJobReport(SendReport({}, {}));
  EXPECT_NE(first, second);
  for (const auto& page : {first, second}) {
    EXPECT_EQ(page.parent_path(), home.TestPaths().TempRoot());
    EXPECT_TRUE(std::regex_match(page.filename().string(), std::regex("report_[0-9A-Za-z]+\\.htm"))) << page.filename();
  }
}

TEST(JobNotice, EachModeShowsTheReportItsWay) {
  TestHome home;
  {
    // Mode 0: the message box with the report's caption and text.
    ShowJobReport(SendReport({"ann@x.ru"}, {}));
    ASSERT_EQ(home.Notifications().Count(), 1u);
    const auto box = home.Notifications().Messages()[0];
    EXPECT_EQ(box.caption, L"Report");
    EXPECT_EQ(box.text, L"Sending finished");
    EXPECT_EQ(box.flags & kIconMask, static_cast<unsigned>(kIconInformation));
  }
  {
    // Mode 1 twice: two balloons and no box.
    InstalledNoticeWindow installed;
    JobReport report = SendReport({"ann@x.ru"}, {});
    report.mode = 1;
    EXPECT_EQ(ShowJobReport(report), 1);
    EXPECT_EQ(ShowJobReport(report), 1);
    EXPECT_EQ(installed.window.balloons,
              (std::vector<std::wstring>{L"Report|Sending finished", L"Report|Sending finished"}));
    EXPECT_EQ(home.Notifications().Count(), 1u);
  }
  {
    // Mode 2: the page is there while shown and gone once the viewer closed it.
    InstalledNoticeWindow installed;
    JobReport report = SendReport({"ann@x.ru"}, {});
    report.mode = 2;
    ShowJobReport(report);
    ASSERT_EQ(installed.window.pages.size(), 1u);
    EXPECT_TRUE(installed.window.pageExisted);
    EXPECT_FALSE(std::filesystem::exists(installed.window.pages[0]));
    // A viewer that handed the file to another program keeps it.
    installed.window.closes = false;
    ShowJobReport(report);
    ASSERT_EQ(installed.window.pages.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(installed.window.pages[1]));
    EXPECT_EQ(home.Notifications().Count(), 1u);
  }
  {
    // Without a desktop to show balloons or pages the box stands in.
    const auto filesBefore = std::distance(std::filesystem::directory_iterator(home.TestPaths().TempRoot()), {});
    JobReport report = SendReport({}, {});
    report.mode = 2;
    ShowJobReport(report);
    EXPECT_EQ(home.Notifications().Count(), 2u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.TestPaths().TempRoot()), {}), filesBefore);
  }
}

}  // namespace vellamora::test

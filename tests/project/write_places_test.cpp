// Where a project's folders and outputs lead, judged after ".." and links,
// and which of them a project opened from a file may write in only after the
// user's word.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/AnsiText.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/DbConnectionSettings.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "project/WritePlaces.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;
using namespace vellamora;
using vellamora::test::TestHome;

namespace {

using vellamora::test::WidePath;

class WritePlacesTest : public ::testing::Test {
 protected:
  WritePlacesTest() {
    fs::create_directories(projectFolder_);
    fs::create_directories(elsewhere_);
    fs::create_directories(GetPaths().DataRoot());
    fs::create_directories(GetPaths().TempRoot());
  }
  TestHome home_;
  fs::path projectFolder_ = home_.Root() / "projects";
  fs::path elsewhere_ = home_.Root() / "elsewhere";
  std::wstring projectFile_ = WidePath(projectFolder_ / "mail.vdx");
};

TEST_F(WritePlacesTest, APlaceIsOwnOnlyWhereItReallyLands) {
  // A link inside the project folder that leads out, and one outside that leads in.
  fs::create_directory_symlink(elsewhere_, projectFolder_ / "out");
  fs::create_directory_symlink(projectFolder_, elsewhere_ / "in");
  fs::create_directory_symlink(GetPaths().DataRoot(), elsewhere_ / "data");
  // "deep/.." is the folder above where "deep" leads, not the project folder.
  fs::create_directories(elsewhere_ / "a" / "b");
  fs::create_directory_symlink(elsewhere_ / "a" / "b", projectFolder_ / "deep");
  const struct {
    fs::path place;
    bool own;
  } cases[] = {
      {projectFolder_, true},
      {projectFolder_ / "mail" / "check", true},
      {projectFolder_ / "mail" / ".." / "filtered/", true},
      {GetPaths().DataRoot() / "Mail" / "Check", true},
      {GetPaths().TempRoot() / "x", true},
      {elsewhere_ / "in" / "mail", true},
      {elsewhere_ / "data" / "Mail", true},
      {elsewhere_, false},
      {elsewhere_ / "mail", false},
      {projectFolder_ / ".." / "elsewhere", false},
      {projectFolder_ / "mail" / ".." / ".." / "elsewhere" / "x", false},
      {projectFolder_ / "out", false},
      {projectFolder_ / "out" / "not-yet" / "deeper", false},
      {projectFolder_ / "deep" / ".." / "autostart", false},
      {projectFolder_ / "numbered" / "*", false},  // each mail's number names the folder as it is written
      {home_.Root() / "projects-2", false},        // shares the folder's name as its start only
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LiesInOwnRoots(c.place, projectFile_), c.own) << c.place;
  // Without a project file only the program's folders are its own.
  EXPECT_FALSE(LiesInOwnRoots(projectFolder_ / "mail", L""));
  EXPECT_TRUE(LiesInOwnRoots(GetPaths().DataRoot() / "Mail", L""));
}

TEST_F(WritePlacesTest, EachJobNamesThePlacesItWritesIn) {
  CProjectSettings s;
  EXPECT_TRUE(JobWritePlaces(s, WriteJob::kReceive).empty());
  EXPECT_TRUE(JobWritePlaces(s, WriteJob::kFilter).empty());
  s.ReceiveMailFolder = WidePath(elsewhere_ / "in/");
  s.FilteredMailFolder = WidePath(elsewhere_ / "sub" / ".." / "done");
  s.CreateFilesRules->outputPathPattern = WidePath(elsewhere_ / "files" / "mail*.txt");
  s.TableBuild->SaveToTableName = WidePath(elsewhere_ / "table.csv");
  s.DatabaseRules->connection.kind = kDbMySql;
  s.DatabaseRules->connection.database = L"orders";  // a server's database, not a file here
  EXPECT_EQ(JobWritePlaces(s, WriteJob::kReceive), std::vector<fs::path>{elsewhere_ / "in"});
  EXPECT_EQ(JobWritePlaces(s, WriteJob::kFilter), (std::vector<fs::path>{elsewhere_ / "in", elsewhere_ / "done"}));

  s.CreateFiles = s.BuildTable = s.DbCreate = 1;
  EXPECT_EQ(
      JobWritePlaces(s, WriteJob::kFilter),
      (std::vector<fs::path>{elsewhere_ / "in", elsewhere_ / "done", elsewhere_ / "files", elsewhere_ / "table.csv"}));
  // A file database: by its kind, or by a path in any kind.
  for (const auto& [kind, database] : {std::pair{kDbAccess, WidePath(elsewhere_ / "db.mdb")},
                                       std::pair{kDbSqlServer, WidePath(elsewhere_ / "db.sqlite")}}) {
    s.DatabaseRules->connection.kind = kind;
    s.DatabaseRules->connection.database = database;
    EXPECT_EQ(JobWritePlaces(s, WriteJob::kFilter).back(), OsPathFromWide(database.c_str()));
  }
  // Whatever outputs are on, every place counts for what a file names.
  s.CreateFiles = s.BuildTable = s.DbCreate = 0;
  EXPECT_EQ(NamedWritePlaces(s).size(), 5u);
  // A pattern without a folder writes in the current folder.
  s.CreateFilesRules->outputPathPattern = L"mail*.txt";
  EXPECT_EQ(NamedWritePlaces(s)[2], fs::current_path());
  // The table is written under the name's ANSI bytes, so that is the place judged,
  // even where the code page cannot hold a character of it.
  s.TableBuild->SaveToTableName = WidePath(elsewhere_) + L"/表/t.csv";
  EXPECT_EQ(NamedWritePlaces(s)[3], fs::path(WideToAnsiText(s.TableBuild->SaveToTableName)));
}

TEST_F(WritePlacesTest, AnOpenedProjectsOutsidePlacesWaitUntilConfirmed) {
  CProjectSettings s;
  s.ReceiveMailFolder = WidePath(elsewhere_ / "in");
  s.FilteredMailFolder = WidePath(projectFolder_ / "done");
  s.BuildTable = 1;
  s.TableBuild->SaveToTableName = WidePath(elsewhere_ / "table.csv");
  const auto filter = JobWritePlaces(s, WriteJob::kFilter);

  // Made in this session: nothing waits.
  EXPECT_TRUE(PlaceConsent().Unconfirmed(filter, projectFile_).empty());

  PlaceConsent opened = PlaceConsent::ForOpenedProject(s, projectFile_, {elsewhere_ / "table.csv"});
  EXPECT_EQ(opened.Unconfirmed(JobWritePlaces(s, WriteJob::kReceive), projectFile_),
            std::vector<fs::path>{elsewhere_ / "in"});
  EXPECT_EQ(opened.Unconfirmed(filter, projectFile_), std::vector<fs::path>{elsewhere_ / "in"});
  EXPECT_FALSE(PlacesConfirmed(opened, s, WriteJob::kReceive, projectFile_));
  // A place the user sets instead is the user's own.
  CProjectSettings changed;
  changed.ReceiveMailFolder = WidePath(elsewhere_ / "mine");
  EXPECT_TRUE(PlacesConfirmed(opened, changed, WriteJob::kReceive, projectFile_));
  // Not owned yet, so a save does not record it.
  EXPECT_EQ(opened.OwnedOutsidePlaces(s, projectFile_), std::vector<fs::path>{elsewhere_ / "table.csv"});

  opened.Confirm({elsewhere_ / "in"});
  EXPECT_TRUE(opened.Unconfirmed(filter, projectFile_).empty());
  EXPECT_TRUE(PlacesConfirmed(opened, s, WriteJob::kFilter, projectFile_));
  EXPECT_EQ(opened.OwnedOutsidePlaces(s, projectFile_),
            (std::vector<fs::path>{elsewhere_ / "in", elsewhere_ / "table.csv"}));
}

TEST_F(WritePlacesTest, ALinkPlantedAfterOpeningIsJudgedWhereItLeads) {
  CProjectSettings s;
  s.ReceiveMailFolder = WidePath(projectFolder_ / "later");
  const PlaceConsent opened = PlaceConsent::ForOpenedProject(s, projectFile_, {});
  const auto receive = JobWritePlaces(s, WriteJob::kReceive);
  EXPECT_TRUE(opened.Unconfirmed(receive, projectFile_).empty());
  fs::create_directory_symlink(elsewhere_, projectFolder_ / "later");
  EXPECT_EQ(opened.Unconfirmed(receive, projectFile_), receive);
}

TEST_F(WritePlacesTest, TheRecordIsPrivateAndKeepsEachPlaceOnceForItsProjectOnly) {
  EXPECT_TRUE(ReadRecordedPlaces(projectFile_).empty());
  ASSERT_TRUE(RecordPlaces(projectFile_, {elsewhere_ / "a", elsewhere_ / "b"}));
  ASSERT_TRUE(
      RecordPlaces(projectFile_, {elsewhere_ / "b", elsewhere_ / "c", fs::path(elsewhere_.string() + "/x\n/etc"),
                                  fs::path(elsewhere_.string() + "/y\t/etc")}));
  EXPECT_EQ(ReadRecordedPlaces(projectFile_),
            (std::vector<fs::path>{elsewhere_ / "a", elsewhere_ / "b", elsewhere_ / "c"}));
  // Another project, one received later say, is not trusted with the first one's places.
  const std::wstring other = WidePath(elsewhere_ / "received.vdx");
  EXPECT_TRUE(ReadRecordedPlaces(other).empty());
  ASSERT_TRUE(RecordPlaces(other, {elsewhere_ / "d"}));
  EXPECT_EQ(ReadRecordedPlaces(other), std::vector<fs::path>{elsewhere_ / "d"});
  EXPECT_EQ(ReadRecordedPlaces(projectFile_).size(), 3u);
  struct stat info {};
  ASSERT_EQ(stat(PlaceRecordPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A project saved here opens again without a question; the same file opened
// where no record of it is kept (as one from someone else) waits for the word.
TEST_F(WritePlacesTest, ASavedProjectIsTheUsersOwnAndAReceivedOneIsNot) {
  const std::wstring file = WidePath(elsewhere_ / "mail.vdx");
  {
    CProject project;
    project.SettingsRecord->ReceiveMailFolder = WidePath(projectFolder_ / "in");
    project.SettingsRecord->FilteredMailFolder = WidePath(GetPaths().DataRoot() / "done");
    ASSERT_EQ(project.SaveProject(file), 1) << WideToUtf8(project.ErrorText);
  }
  EXPECT_EQ(ReadRecordedPlaces(file), std::vector<fs::path>{projectFolder_ / "in"});
  {
    CProject opened;
    ASSERT_EQ(opened.OpenProject(file), 1);
    EXPECT_TRUE(PlacesConfirmed(opened.WritePlaceConsent, *opened.SettingsRecord, WriteJob::kFilter, file));
  }
  fs::remove(PlaceRecordPath());
  CProject received;
  ASSERT_EQ(received.OpenProject(file), 1);
  EXPECT_EQ(received.WritePlaceConsent.Unconfirmed(JobWritePlaces(*received.SettingsRecord, WriteJob::kFilter), file),
            std::vector<fs::path>{projectFolder_ / "in"});
  // Saving it unconfirmed leaves it waiting, now and when opened again.
  ASSERT_EQ(received.SaveProject(file), 1);
  EXPECT_TRUE(ReadRecordedPlaces(file).empty());
  CProject again;
  ASSERT_EQ(again.OpenProject(file), 1);
  EXPECT_FALSE(PlacesConfirmed(again.WritePlaceConsent, *again.SettingsRecord, WriteJob::kReceive, file));
}

}  // namespace

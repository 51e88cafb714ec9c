// A formula's failure leaves the formula code as its text, handed to the
// installed reporter; the box that shows it belongs to the window layer.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "formula/EquationItem.h"
#include "support/FailureRecorders.h"
#include "support/formula/FormulaTestSupport.h"

using formula_test::FormulaTest;
using vellamora::test::RecordedFormulaFailures;

namespace {

// Asks for 2 * 2000000000 characters, far past the limit. The two formulas fail for different
// reasons, so their messages can be told apart by "longer" and "substr".
constexpr const char* kTooLong = "\"ab\" * 2000000000";
constexpr const char* kBadLength = "substr(\"abc\", 1, 2147483647) + 1";

TEST_F(FormulaTest, AFailureIsHandedToTheReporterAndTheFormulaCodeShowsNoBox) {
  // While this object lives, failures go to it in place of the fixture's notifier, hence the zero
  // notifications at the end.
  RecordedFormulaFailures recorded;
  EXPECT_EQ(Text(kTooLong), L"0");
  std::thread worker([] { EXPECT_EQ(Text(kBadLength), L"0"); });
  worker.join();
  EXPECT_EQ(Text(kTooLong), L"0");
  const auto failures = recorded.Failures();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_NE(failures[0].find(L"longer"), std::wstring::npos);
  EXPECT_NE(failures[1].find(L"substr"), std::wstring::npos);
  // Outside a job's scope each failure is reported again.
  EXPECT_EQ(failures[2], failures[0]);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(FormulaTest, InAScopeARepeatedFailureIsReportedOnceAndCollectedEveryTime) {
  RecordedFormulaFailures recorded;
  FormulaFailureScope scope;
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Text(kTooLong), L"0");
  EXPECT_EQ(Text(kBadLength), L"0");
  const auto collected = scope.TakeFailures();
  ASSERT_EQ(collected.size(), 4u);
  EXPECT_EQ(collected[1], collected[0]);
  // The scope collects all four failures, three equal ones and then the substr one, but the
  // reporter hears each text once: entries 0 and 3.
  EXPECT_EQ(recorded.Failures(), (std::vector<std::wstring>{collected[0], collected[3]}));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(FormulaTest, WithoutAReporterAFailureGoesNowhere) {
  vellamora::FormulaFailureReporter* installed = vellamora::GetFormulaFailureReporter();
  vellamora::InstallFormulaFailureReporter(nullptr);
  EXPECT_EQ(Text(kTooLong), L"0");
  // The earlier reporter is put back before the test ends, so that code running later does not
  // stay without one.
  vellamora::InstallFormulaFailureReporter(installed);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

}  // namespace

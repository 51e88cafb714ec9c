// The script runtime: what a run leaves in the shared variable table, and
// how it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/formula/FormulaTestSupport.h"
#include "rules/ScriptLibrary.h"

namespace {

class ScriptRuntime : public formula_test::FormulaTest {
 protected:
  static std::wstring Variable(const std::string& name) {
    const FormulaValuePtr value = GetFormulaVariableTable().Find(name);
    return value ? value->ToText() : L"<none>";
  }
};

// Only the variables listed are compared; others a script leaves behind are not looked at.
struct RunCase {
  const char* script;
  int result;
  std::vector<std::pair<const char*, const wchar_t*>> variables;
};

// Some results worked out: switch (2) enters at case 2 and falls into case 3, so r is 10 + 100 =
// 110 and the break skips the default. A continue in a for still runs i++, so s is 0 + 1 + 3 + 4 =
// 8; the while skips odd values and adds 2 + 4 = 6. The text "abc" counts as false and "2" as
// true. Outside a loop, break ends the run with result 1, while continue has no effect.
TEST_F(ScriptRuntime, EachScriptLeavesItsVariables) {
  const RunCase cases[] = {
      {"", 1, {}},
      {"x = 5; y = x * 2;", 1, {{"x", L"5"}, {"y", L"10"}}},
      {"x = 0; while (x > 0) x = 9; y = 1;", 1, {{"x", L"0"}, {"y", L"1"}}},
      {"for (i = 7; i < 0; i++) x = 1;", 1, {{"i", L"7"}, {"x", L"<none>"}}},
      {"x = 0; do { x = x + 1; } while (0);", 1, {{"x", L"1"}}},
      {"x = 0; do x = x + 1; while (x < 3);", 1, {{"x", L"3"}}},
      {"s = 0; for (i = 0; i < 4; i++) s = s + i;", 1, {{"s", L"6"}, {"i", L"4"}}},
      {"n = 0; while (n < 3) { n++; m = n * 10; }", 1, {{"n", L"3"}, {"m", L"30"}}},
      {"x = 2; r = 0;\nswitch (x) {\ncase 1: r = r + 1;\ncase 2: r = r + 10;\ncase 3: r = r + 100; break;\n"
       "default: r = r + 1000;\n}\nafter = 1;",
       1,
       {{"r", L"110"}, {"after", L"1"}}},
      {"r = 0; switch (9) { case 1: r = 1; }", 1, {{"r", L"0"}}},
      {"r = 0; switch (\"b\") { case \"a\": r = 1; break; default: r = 2; }", 1, {{"r", L"2"}}},
      {"i = 0; while (1) { i++; if (i == 3) break; } after = 1;", 1, {{"i", L"3"}, {"after", L"1"}}},
      {"if (\"abc\") x = 1; else x = 2;", 1, {{"x", L"2"}}},
      {"if (\"2\") x = 1; else x = 2;", 1, {{"x", L"1"}}},
      {"if (1) x = 1; else x = 2;", 1, {{"x", L"1"}}},
      {"if (0) x = 1; else x = 2;", 1, {{"x", L"2"}}},
      {"a = 0; b = 1; if (a) r = 1; else if (b) r = 2; else r = 3;", 1, {{"r", L"2"}}},
      {"a = 0; b = 0; if (a) r = 1; else if (b) r = 2; else r = 3;", 1, {{"r", L"3"}}},
      {"a = 0; b = 0; if (a) r = 1; else if(b) r = 2; else r = 3;", 1, {{"r", L"3"}}},
      {"a = 1; if (a) r = 1; else if (b) r = 2; else r = 3;", 1, {{"r", L"1"}}},
      {"else x = 1; y = 2;", 0, {{"x", L"<none>"}, {"y", L"<none>"}}},
      // An else that does not follow its if stops the run; what ran stays.
      {"if (0) x = 1; y = 2; else z = 3; w = 4;", 0, {{"y", L"2"}, {"z", L"<none>"}, {"w", L"<none>"}}},
      {"if (1) x = 1; else y = 2; else z = 3;", 0, {{"x", L"1"}, {"z", L"<none>"}}},
      {"s = 0; for (i = 0; i < 5; i++) { if (i == 2) continue; s = s + i; }", 1, {{"s", L"8"}}},
      {"i = 0; s = 0; while (i < 5) { i++; if (i % 2) continue; s = s + i; }", 1, {{"s", L"6"}}},
      {"x = 1; continue; y = 2;", 1, {{"x", L"1"}, {"y", L"2"}}},
      {"x = 1; break; x = 2;", 1, {{"x", L"1"}}},
      {"n = 0; do { n++; }", 1, {{"n", L"1"}}},  // a do without its while runs once
      {"x = (1;", 1, {{"x", L"<none>"}}},        // did not compile: nothing runs
  };
  for (const RunCase& c : cases) {
    GetFormulaVariableTable().Clear();
    ScriptLibrary library;
    // The result is not checked here because one case fails to compile on purpose: its library is
    // left empty, and running an empty library returns 1.
    CompileScript(library, c.script, 0);
    EXPECT_EQ(RunScript(library), c.result) << c.script;
    for (const auto& [name, value] : c.variables) EXPECT_EQ(Variable(name), value) << c.script << " / " << name;
  }
}

TEST_F(ScriptRuntime, AFieldFormulaReadsWhatTheScriptSet) {
  ScriptLibrary library;
  ASSERT_EQ(CompileScript(library, "greeting = \"Hi\"; count = 3;", 0), 1);
  ASSERT_EQ(RunScript(library), 1);
  // Reads the variables through the fixture's formula evaluation, not through the script, to show
  // that both use the same table.
  EXPECT_EQ(Text("greeting"), L"Hi");
  EXPECT_EQ(Text("count * 2"), L"6");
}

TEST_F(ScriptRuntime, StopEndsAScriptThatLoopsForEver) {
  // A loop whose body is empty runs no statement at all, and must stop all the same.
  for (const char* script :
       {"x = 0;\nwhile (1) {\n x = x + 1;\n}", "for (x = 0; 1; x++) {}", "for (x = 0; x >= 0; x = x + 1) {}"}) {
    SCOPED_TRACE(script);
    GetFormulaVariableTable().Clear();
    ScriptLibrary library;
    ASSERT_EQ(CompileScript(library, script, 0), 1);
    // Shared with the runner thread: the script runs there while this thread watches x and then
    // raises the flag.
    std::atomic<std::int32_t> stop{0};
    // Starts at -1, which is neither of the results 0 and 1, so a run that never stored its result
    // can't pass.
    std::atomic<int> result{-1};
    std::thread runner([&] { result = RunScript(library, &stop); });
    double x = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits until x has passed 100, which proves the loop is really turning before it is stopped.
    // The kNumber test comes first because x may not be in the table yet. The 20 seconds keep a
    // loop that does not count from holding the test here; EXPECT_GT then reports it.
    while (std::chrono::steady_clock::now() < limit &&
           !(GetFormulaVariableTable().FindNumber("x", &x) == FormulaVariableTable::kNumber && x > 100))
      std::this_thread::yield();
    // The flag must be raised before the join, as these scripts never end by themselves and the
    // join would wait for ever.
    stop = 1;
    runner.join();
    EXPECT_GT(x, 100);
    // A stopped run returns 0, unlike one that reaches its end. Reading the result is in order
    // only after the join.
    EXPECT_EQ(result, 0);
  }
}

}  // namespace

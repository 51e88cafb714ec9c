// Field formulas compiled once and evaluated many times (each time into a
// new value, and into one value kept across evaluations), and compiled anew
// for every evaluation (as the field expansion does), beside the same
// expressions in muparser. Prints evaluations per second and our share of
// muparser's speed. muparser has no text values, so the text formula runs
// on our side only. Long formulas of 1,000, 10,000 and 100,000 terms show
// how evaluation time grows with length, for the compiled form and for the
// general evaluator that text formulas take (muparser folds such a formula
// to almost nothing and refuses the longest, so it has no column there).
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <map>
#include <string>

#include "formula/EquationItem.h"
#include "formula/FormulaEvaluator.h"
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaVariableTable.h"

namespace {

struct FieldFormula {
  const char* name;
  const char* ours;
  const char* muparser;  // null: no counterpart
};

const FieldFormula kFormulas[] = {
    {"arithmetic", "price * qty - discount + shipping / 2", "price * qty - discount + shipping / 2"},
    {"nested_call", "round(abs(min(a, b) - max(a, b)) * 1.5) + summall(a, b, 3)",
     "rint(abs(min(a, b) - max(a, b)) * 1.5) + sum(a, b, 3)"},
    {"text", "\"Dear \" + name + \", your code is \" + code", nullptr},
};

// "1 + x * 2 - 3 + x * 2 - 3 ..." with the given number of terms.
std::string LongFormula(int terms) {
  static const char* const kTerms[] = {"1", "x", "2", "3"};
  static const char* const kOperators[] = {" + ", " * ", " - "};
  std::string text = kTerms[0];
  for (int i = 1; i < terms; ++i) {
    text += kOperators[(i - 1) % 3];
    text += kTerms[1 + (i - 1) % 3];
  }
  return text;
}

const int kLongSizes[] = {1000, 10000, 100000};

void SetVariables() {
  auto set = [](const char* name, double number) {
    FormulaValue value;
    value.SetNumber(number);
    GetFormulaVariableTable().Store(name, value);
  };
  auto setText = [](const char* name, const wchar_t* text) {
    FormulaValue value;
    value.SetText(std::wstring(text));
    GetFormulaVariableTable().Store(name, value);
  };
  InitBuiltinFunctions();
  set("price", 19.99);
  set("qty", 3);
  set("discount", 5);
  set("shipping", 7.5);
  set("a", 12.5);
  set("b", -4);
  set("x", 0.5);
  setText("name", L"Anna");
  setText("code", L"X-1042");
}

double muX = 0.5, muA = 12.5, muB = -4, muPrice = 19.99, muQty = 3, muDiscount = 5, muShipping = 7.5;

void DefineMuVariables(mu::Parser& parser) {
  parser.DefineVar("a", &muA);
  parser.DefineVar("b", &muB);
  parser.DefineVar("price", &muPrice);
  parser.DefineVar("qty", &muQty);
  parser.DefineVar("discount", &muDiscount);
  parser.DefineVar("shipping", &muShipping);
  parser.DefineVar("x", &muX);
}

void OursEvaluateMany(benchmark::State& state, const FieldFormula* formula) {
  SetVariables();
  EquationItem equation;
  CompileFormula(equation, formula->ours);
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateFormula(equation));
  state.counters["evals_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

// Into one value kept across the evaluations, as a loop over rows can.
void OursEvaluateInto(benchmark::State& state, const FieldFormula* formula) {
  SetVariables();
  EquationItem equation;
  CompileFormula(equation, formula->ours);
  FormulaValue value;
  for (auto _ : state) {
    EvaluateFormulaInto(equation, value);
    benchmark::DoNotOptimize(value.number);
  }
  state.counters["evals_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void OursCompileAndEvaluate(benchmark::State& state, const FieldFormula* formula) {
  SetVariables();
  for (auto _ : state) {
    EquationItem equation;
    CompileFormula(equation, formula->ours);
    benchmark::DoNotOptimize(EvaluateFormula(equation));
  }
  state.counters["evals_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void MuEvaluateMany(benchmark::State& state, const FieldFormula* formula) {
  mu::Parser parser;
  DefineMuVariables(parser);
  parser.SetExpr(formula->muparser);
  for (auto _ : state) benchmark::DoNotOptimize(parser.Eval());
  state.counters["evals_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void MuCompileAndEvaluate(benchmark::State& state, const FieldFormula* formula) {
  for (auto _ : state) {
    mu::Parser parser;
    DefineMuVariables(parser);
    parser.SetExpr(formula->muparser);
    benchmark::DoNotOptimize(parser.Eval());
  }
  state.counters["evals_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void OursLongCompiled(benchmark::State& state, int terms) {
  SetVariables();
  const std::string text = LongFormula(terms);
  EquationItem equation;
  CompileFormula(equation, text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateFormula(equation));
  state.counters["evals_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

// The general evaluator, which every formula with texts or assignments takes.
void OursLongGeneral(benchmark::State& state, int terms) {
  SetVariables();
  const std::string text = LongFormula(terms);
  EquationItem equation;
  CompileFormula(equation, text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateExpression(equation, *equation.expression));
  state.counters["evals_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

// Keeps the rates of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("evals_per_s");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %-22s %16s %16s %8s\n", "formula", "mode", "ours evals/s", "muparser evals/s", "ratio");
    for (const FieldFormula& formula : kFormulas) {
      for (const char* mode : {"evaluate_many", "evaluate_into", "compile_and_evaluate"}) {
        const double ours = Rate(std::string("ours/") + mode + "/" + formula.name);
        // Evaluating into a kept value is measured against muparser's plain evaluation.
        const std::string muMode = std::string(mode) == "evaluate_into" ? "evaluate_many" : mode;
        const double mu = Rate("muparser/" + muMode + "/" + formula.name);
        if (mu > 0)
          std::printf("%-14s %-22s %16.0f %16.0f %8.3f\n", formula.name, mode, ours, mu, ours / mu);
        else
          std::printf("%-14s %-22s %16.0f %16s %8s\n", formula.name, mode, ours, "-", "-");
      }
    }
    // Linear growth shows as a steady time per term.
    std::printf("\n%-8s %18s %18s\n", "terms", "compiled ns/term", "general ns/term");
    for (int terms : kLongSizes) {
      const std::string size = std::to_string(terms);
      const double compiled = Rate("ours/long_compiled/" + size);
      const double general = Rate("ours/long_general/" + size);
      std::printf("%-8d %18.2f %18.2f\n", terms, compiled > 0 ? 1e9 / compiled / terms : 0.0,
                  general > 0 ? 1e9 / general / terms : 0.0);
    }
  }

 private:
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? 0 : it->second;
  }
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const FieldFormula& formula : kFormulas) {
    benchmark::RegisterBenchmark((std::string("ours/evaluate_many/") + formula.name).c_str(), OursEvaluateMany,
                                 &formula);
    benchmark::RegisterBenchmark((std::string("ours/evaluate_into/") + formula.name).c_str(), OursEvaluateInto,
                                 &formula);
    benchmark::RegisterBenchmark((std::string("ours/compile_and_evaluate/") + formula.name).c_str(),
                                 OursCompileAndEvaluate, &formula);
    if (!formula.muparser) continue;
    benchmark::RegisterBenchmark((std::string("muparser/evaluate_many/") + formula.name).c_str(), MuEvaluateMany,
                                 &formula);
    benchmark::RegisterBenchmark((std::string("muparser/compile_and_evaluate/") + formula.name).c_str(),
                                 MuCompileAndEvaluate, &formula);
  }
  for (int terms : kLongSizes) {
    const std::string size = std::to_string(terms);
    benchmark::RegisterBenchmark(("ours/long_compiled/" + size).c_str(), OursLongCompiled, terms);
    benchmark::RegisterBenchmark(("ours/long_general/" + size).c_str(), OursLongGeneral, terms);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

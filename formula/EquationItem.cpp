/*
 * Compiles formula texts into trees, evaluates them and reports what goes wrong. CompileFormula
 * joins the lines, splits them into tokens and has the parser fill a new tree. EvaluateFormulaInto
 * tries the numbers-only form first, which is built at the second evaluation, and otherwise walks
 * the tree. Failures other than lack of memory end in ReportFormulaFailure and the result 0; the
 * innermost FormulaFailureScope of the thread collects them and holds back repeated reports.
 */
#include "formula/EquationItem.h"
#include "foundation/ProgramTexts.h"

#include <new>
#include <utility>

#include "foundation/MemoryManager.h"
#include "formula/FormulaFailureReports.h"
#include "formula/CompiledFormula.h"
#include "formula/FormulaError.h"
#include "formula/FormulaStepBudget.h"
#include "formula/FormulaEvaluator.h"
#include "formula/FormulaParser.h"
#include "formula/FormulaTokenizer.h"
#include "platform/DebugOutput.h"
#include "platform/Utf8.h"

namespace bridge = vellamora::formula_bridge;

namespace {

// Lines are joined without a break: a formula may run over several lines.
std::string JoinLines(const char* text) {
  // A break leaves no blank behind: "1\n2" becomes "12". A carriage return is dropped only at the
  // end of a line.
  std::string joined;
  const char* p = text;
  while (*p) {
    const char* end = p;
    while (*end && *end != '\n') ++end;
    std::string line(p, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    joined += line;
    // Steps over the line feed but stays on the closing zero, which ends the loop.
    p = *end ? end + 1 : end;
  }
  return joined;
}

}  // namespace

EquationItem::~EquationItem() = default;

// Returns 0, the failure result of CompileFormula, so that a caller can set the code and fail in
// one statement.
int EquationItem::SetError(std::int32_t code) {
  errorCode = code;
  return 0;
}

std::vector<char> EquationItem::Serialize(std::size_t* length) const {
  std::vector<char> buffer;
  // The two zero bytes plus both texts: "1+2" and "ab" make 7 bytes. No zero follows the second
  // text, so a reader needs the length to find its end.
  buffer.reserve(2 + sourceText.size() + secondText.size());
  buffer.push_back(0);
  buffer.insert(buffer.end(), sourceText.begin(), sourceText.end());
  buffer.push_back(0);
  buffer.insert(buffer.end(), secondText.begin(), secondText.end());
  if (length) *length = buffer.size();
  return buffer;
}

int CompileFormula(EquationItem& equation, const char* text) {
  if (!IsValidPointer(&text)) throw std::bad_alloc();
  const std::string joined = JoinLines(text);
  bridge::TextVector tokens;
  TokenizeFormulaText(joined, tokens);
  if (vellamora::IsDebugOutputOn())
    vellamora::WriteDebugOutput(vellamora::WideToUtf8(L"to load formula: " + bridge::AnsiToWide(joined) + L"\r\n"));
  // compiledFrom is compared by address alone, and a later tree may get the address of a deleted
  // one. Clearing it with the form and the counter keeps an old compiled form from serving a new
  // tree.
  equation.compiledForm.reset();
  equation.compiledFrom = nullptr;
  equation.evaluationsOfExpression = 0;
  equation.expression.reset(new FormulaExpression);
  equation.expression->hasItems = true;
  equation.errorCode = 0;
  equation.compiled = false;
  if (!tokens.empty() &&
      !ParseFormulaRange(equation, tokens, 0, static_cast<int>(tokens.size()) - 1, equation.expression->items))
    return 0;
  if (vellamora::IsDebugOutputOn())
    vellamora::WriteDebugOutput(
        vellamora::WideToUtf8(L"loaded formula: " + bridge::AnsiToWide(equation.expression->ToText()) + L"\r\n"));
  // Set after a complete parse, so a failed compile leaves the previous source text in place. A
  // text without tokens gets here too, with an empty tree that evaluates to 0.
  equation.sourceText = joined;
  equation.compiled = true;
  return 1;
}

namespace {
// The innermost living scope of this thread. Scopes form a stack through outer_, so they must end
// in reverse order on the thread that made them.
thread_local FormulaFailureScope* t_failureScope = nullptr;
}  // namespace

FormulaFailureScope::FormulaFailureScope() : outer_(t_failureScope) { t_failureScope = this; }

FormulaFailureScope::~FormulaFailureScope() { t_failureScope = outer_; }

// Empties the list but keeps shown_, so a text already reported stays quiet for the rest of the
// scope.
std::vector<std::wstring> FormulaFailureScope::TakeFailures() { return std::exchange(failures_, {}); }

void ReportFormulaFailure(const std::wstring& text) {
  if (FormulaFailureScope* scope = t_failureScope) {
    // Recorded before the check for repeats: three rows failing with the same text give three
    // entries and one report. Outer scopes receive nothing.
    scope->failures_.push_back(text);
    if (!scope->shown_.insert(text).second) return;
  }
  if (vellamora::FormulaFailureReporter* reporter = vellamora::GetFormulaFailureReporter()) reporter->Report(text);
}

namespace {

CompiledFormula* CompiledFormOf(EquationItem& equation) {
  if (equation.compiledFrom != equation.expression.get()) {
    equation.compiledForm.reset();
    equation.compiledFrom = equation.expression.get();
    equation.evaluationsOfExpression = 0;
  }
  // The test for exactly 2 makes this a single attempt per tree: when Build returns null, later
  // evaluations go on with the general evaluator without trying again.
  if (++equation.evaluationsOfExpression == 2) equation.compiledForm = CompiledFormula::Build(*equation.expression);
  return equation.compiledForm.get();
}

}  // namespace

FormulaValuePtr EvaluateFormula(EquationItem& equation) {
  FormulaValuePtr result(new FormulaValue);
  EvaluateFormulaInto(equation, *result);
  return result;
}

void EvaluateFormulaInto(EquationItem& equation, FormulaValue& result) {
  FormulaEvaluationScope scope;
  FormulaValuePtr value;
  if (equation.expression) {
    try {
      CompiledFormula* compiled = CompiledFormOf(equation);
      double number = 0;
      if (compiled && compiled->Run(&number)) {
        // The caller may reuse result from an earlier row, so its old name and text have to go.
        result.name.clear();
        result.text.clear();
        result.SetNumber(number);
        return;
      }
      value = EvaluateExpression(equation, *equation.expression);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const FormulaError& error) {
      // FormulaError needs its own handler because its what() is a fixed text; the real message is
      // in Message().
      ReportFormulaFailure(error.Message());
      value.reset();
    } catch (const std::exception& error) {
      ReportFormulaFailure(L"The formula could not be evaluated: " + vellamora::Utf8ToWide(error.what()));
      value.reset();
    }
  }
  if (value)
    result = std::move(*value);
  else
    result = FormulaValue();
}

/*
 * Interprets a compiled script by walking its statement lists with an explicit stack of frames
 * rather than C++ recursion. Run takes the statement at position_ in the top frame's body, Step
 * performs it and answers with an Outcome, and Enter and Leave push and pop the frames of nested
 * bodies. When a body is used up, EndOfBody either starts the next loop pass or returns to the
 * enclosing list. Part of the run's state lives in the script items themselves (resumeIndex,
 * taken, ifSeen, switchValue), so one library must not be run twice at the same time.
 */
#include "rules/ScriptLibrary.h"

#include <vector>

#include "foundation/CpuFriendlyWaiter.h"
#include "formula/FoundationBridge.h"
#include "platform/DebugOutput.h"
#include "platform/Utf8.h"

ScriptLibrary& GetScriptLibrary() {
  static ScriptLibrary* library = new ScriptLibrary;  // lives until the program ends
  return *library;
}

namespace {

// A condition that did not compile gives no value and so does not hold.
bool Holds(EquationItem* condition, std::uint32_t line) {
  if (!condition || !condition->compiled) return false;
  // Set before evaluating, so anything that reads lineNumber during the evaluation sees this
  // statement's line.
  condition->lineNumber = static_cast<std::int32_t>(line);
  const FormulaValuePtr value = EvaluateFormula(*condition);
  return value && value->ToNumber() != 0.0;  // NaN holds
}

// Null when the statement has fewer conditions than asked for. Holds then answers false and
// Evaluate does nothing, so callers pass the result on unchecked: a for without a second condition
// does not run its body.
EquationItem* Condition(ScriptItem& item, std::size_t index) {
  return index < item.conditions.size() ? item.conditions[index].get() : nullptr;
}

// For formulas run only for their effects: plain statements and the first and third parts of a
// for.
void Evaluate(EquationItem* formula, std::uint32_t line) {
  if (!formula || !formula->compiled) return;
  formula->lineNumber = static_cast<std::int32_t>(line);
  EvaluateFormula(*formula);
}

class ScriptRun {
 public:
  ScriptRun(ScriptLibrary& library, const std::atomic<std::int32_t>* stopFlag)
      : statements_(library.statements), stopFlag_(stopFlag) {
    // The root frame gets a keyword of its own so that EndOfBody can tell the end of the script
    // from the end of a nested body.
    root_.keywordCodes.push_back(kScriptRootFrame);
  }

  int Run() {
    frames_.push_back(&root_);
    position_ = 0;
    for (;;) {
      // List() is asked again on each turn because Step may have changed the top frame.
      while (position_ < List().size()) {
        CpuFriendlyWait(1, 0);
        if (stopFlag_ && stopFlag_->load() != 0) return 0;
        switch (Step(*List()[position_])) {
          case Outcome::kNext: ++position_; break;
          case Outcome::kMoved: break;
          case Outcome::kEnd: return 1;
          case Outcome::kFail: return 0;
        }
      }
      if (!EndOfBody()) return 1;
      // A loop with an empty body runs no statement: each pass is checked here.
      CpuFriendlyWait(1, 0);
      if (stopFlag_ && stopFlag_->load() != 0) return 0;
    }
  }

 private:
  // kNext steps to the following statement; kMoved means position_ is already right and must not
  // be advanced; kEnd finishes the run with 1 and kFail with 0.
  enum class Outcome { kNext, kMoved, kEnd, kFail };

  ScriptItem& TopFrame() const { return *frames_.back(); }
  ScriptStatementList& List() const { return frames_.size() == 1 ? statements_ : TopFrame().body; }

  // The item's index in the enclosing list has to be saved before position_ is overwritten. An if
  // at index 4 stores 4, and Leave later goes on at 5.
  void Enter(ScriptItem& item, std::size_t from = 0) {
    item.resumeIndex = static_cast<std::int32_t>(position_);
    if (item.IsLoop()) item.active = true;
    // These flags describe the if chain inside the item's own body, so each entry starts them
    // afresh.
    item.taken = item.ifSeen = false;
    frames_.push_back(&item);
    position_ = from;
  }

  void Leave() {
    ScriptItem& left = TopFrame();
    left.active = false;
    frames_.pop_back();
    position_ = static_cast<std::size_t>(left.resumeIndex) + 1;
  }

  // The top frame's body has run to its end; false when that was the root.
  bool EndOfBody() {
    ScriptItem& frame = TopFrame();
    switch (frame.Keyword()) {
      case kScriptRootFrame: return false;
      case kScriptFor:
        // A for holds start, test and step as conditions 0, 1 and 2. The step runs before the
        // test; the start ran once in Step.
        Evaluate(Condition(frame, 2), frame.line);
        if (Holds(Condition(frame, 1), frame.line)) return Restart(frame);
        break;
      case kScriptWhile:
      // While and do differ only in Step: while tests before entering, do enters untested and so
      // runs its body at least once.
      case kScriptDo:
        if (Holds(Condition(frame, 0), frame.line)) return Restart(frame);
        break;
      default: break;
    }
    Leave();
    return true;
  }

  bool Restart(ScriptItem& frame) {
    frame.taken = frame.ifSeen = false;
    position_ = 0;
    return true;
  }

  // The innermost frame of a loop (or, for break, of a switch too); 0 when
  // there is none.
  std::size_t InnermostFrame(bool switchToo) const {
    // Index 0 is the root, which is no loop, so 0 is free to mean "none".
    for (std::size_t i = frames_.size() - 1; i > 0; --i)
      if (frames_[i]->IsLoop() || (switchToo && frames_[i]->Keyword() == kScriptSwitch)) return i;
    return 0;
  }

  Outcome Step(ScriptItem& item) {
    ScriptItem& frame = TopFrame();
    const bool isElse = item.kind == kScriptKeywordItem && item.Keyword() == kScriptElse;
    // An else belongs to the if or else-if right before it in the same list.
    if (!isElse) frame.taken = frame.ifSeen = false;
    if (item.kind == kScriptFormulaItem) {
      if (item.formula && vellamora::IsDebugOutputOn())
        vellamora::WriteDebugOutput(vellamora::WideToUtf8(
            vellamora::formula_bridge::AnsiToWide(item.formula->expression ? item.formula->expression->ToText() : "") +
            L"\r\n"));
      Evaluate(item.formula.get(), item.line);
      return Outcome::kNext;
    }
    switch (item.Keyword()) {
      case kScriptIf:
        // Set on the enclosing frame even when the condition fails, so that a following else is
        // accepted. For a false if, a true else-if and an else, the else-if sets taken and the
        // else is then skipped.
        frame.ifSeen = true;
        if (!Holds(Condition(item, 0), item.line)) return Outcome::kNext;
        frame.taken = true;
        Enter(item);
        return Outcome::kMoved;
      case kScriptElse: return RunElse(frame, item);
      case kScriptWhile:
        if (!Holds(Condition(item, 0), item.line)) return Outcome::kNext;
        Enter(item);
        return Outcome::kMoved;
      case kScriptDo: Enter(item); return Outcome::kMoved;
      case kScriptFor:
        Evaluate(Condition(item, 0), item.line);
        if (!Holds(Condition(item, 1), item.line)) return Outcome::kNext;
        Enter(item);
        return Outcome::kMoved;
      case kScriptSwitch: return RunSwitch(item);
      case kScriptBreak: {
        const std::size_t target = InnermostFrame(true);
        // A break outside any loop or switch ends the whole script normally. Otherwise the target
        // frame is left too: with four frames and target 2, two are popped and the run goes on
        // after that loop.
        if (target == 0) return Outcome::kEnd;
        while (frames_.size() > target) Leave();
        return Outcome::kMoved;
      }
      case kScriptContinue: {
        // Goes on with the next pass of the innermost loop; outside a loop it
        // does nothing.
        const std::size_t target = InnermostFrame(false);
        if (target == 0) return Outcome::kNext;
        while (frames_.size() > target + 1) Leave();
        // Placed at the end of the loop's body, so Run calls EndOfBody, which does the step and
        // test. This must follow the Leave calls, since each of them sets position_.
        position_ = List().size();
        return Outcome::kMoved;
      }
      default:  // case, default: labels only
        return Outcome::kNext;
    }
  }

  Outcome RunElse(ScriptItem& frame, ScriptItem& item) {
    if (!frame.ifSeen) return Outcome::kFail;
    if (!item.IsElseIf()) frame.ifSeen = false;  // nothing can follow a plain else
    // Checked before the condition, so once a branch has run, later else-if conditions are not
    // evaluated.
    if (frame.taken) return Outcome::kNext;
    if (item.IsElseIf() && !Holds(Condition(item, 0), item.line)) return Outcome::kNext;
    frame.taken = true;
    Enter(item);
    return Outcome::kMoved;
  }

  Outcome RunSwitch(ScriptItem& item) {
    EquationItem* value = Condition(item, 0);
    // Drops the value of an earlier pass; if the formula gives none this time, no case is compared
    // and only default can match.
    item.switchValue.reset();
    if (value && value->compiled) {
      value->lineNumber = static_cast<std::int32_t>(item.line);
      item.switchValue = EvaluateFormula(*value);
    }
    // body.size() stands for "no label found". The first equal case wins, and later case values
    // are not evaluated.
    std::size_t label = item.body.size();
    if (item.switchValue) {
      for (std::size_t i = 0; i < item.body.size() && label == item.body.size(); ++i) {
        ScriptItem& entry = *item.body[i];
        if (entry.kind != kScriptKeywordItem || entry.Keyword() != kScriptCase) continue;
        EquationItem* caseValue = Condition(entry, 0);
        if (!caseValue || !caseValue->compiled) continue;
        caseValue->lineNumber = static_cast<std::int32_t>(entry.line);
        const FormulaValuePtr found = EvaluateFormula(*caseValue);
        if (found && found->IsEqual(*item.switchValue)) label = i;
      }
    }
    // default is looked for only after the cases have failed, so its place among them does not
    // matter.
    if (label == item.body.size())
      for (std::size_t i = 0; i < item.body.size() && label == item.body.size(); ++i)
        if (item.body[i]->kind == kScriptKeywordItem && item.body[i]->Keyword() == kScriptDefault) label = i;
    if (label == item.body.size()) return Outcome::kNext;
    // Starts just behind the label. Further labels do nothing in Step, so execution falls through
    // them until a break or the end of the body.
    Enter(item, label + 1);
    return Outcome::kMoved;
  }

  ScriptStatementList& statements_;
  const std::atomic<std::int32_t>* stopFlag_;
  ScriptItem root_;
  // Points to root_ and to items owned by the library, whose statements must therefore stay
  // unchanged during a run.
  std::vector<ScriptItem*> frames_;
  std::size_t position_ = 0;
};

}  // namespace

int RunScript(ScriptLibrary& library, const std::atomic<std::int32_t>* stopFlag) {
  return ScriptRun(library, stopFlag).Run();
}

/*
 * Turns a list of tokens into a tree of formula items. ParseRange reads tokens from left to right
 * into a flat list of operands and operators, leaving priorities to the evaluation. At a bracket
 * it calls ParseGroup, which finds the matching close, splits the inside at its commas and sends
 * each part back to ParseRange through ParseElement. Positions are inclusive at both ends. A
 * failure is set on the equation and passed up as false or null, and lists filled so far keep
 * their items.
 */
#include "formula/FormulaParser.h"

#include <algorithm>

#include "foundation/TextBuffers.h"
#include "foundation/Tokens.h"
#include "formula/EquationItem.h"
#include "formula/FormulaExpression.h"
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaOperatorCode.h"

namespace bridge = vellamora::formula_bridge;

namespace {

// Bracket groups nest at most this deep; deeper formulas fail to compile
// instead of exhausting the stack of the evaluating thread.
constexpr int kMaxNesting = 200;

bool ParseRange(EquationItem& equation, const bridge::TextVector& tokens, int first, int last,
                std::vector<FormulaItemPtr>& items, int depth);

// Wraps one comma-separated part in a group item. The depth is passed on unchanged because only
// brackets add to it.
FormulaItemPtr ParseElement(EquationItem& equation, const bridge::TextVector& tokens, int first, int last, int depth) {
  FormulaItemPtr group(new FormulaItem);
  group->kind = kItemGroup;
  group->subExpression.reset(new FormulaExpression);
  group->subExpression->hasItems = true;
  if (!ParseRange(equation, tokens, first, last, group->subExpression->items, depth)) return nullptr;
  return group;
}

// Stands for the missing part after a trailing comma, as in "(a, )": a group holding one value
// item without a value.
FormulaItemPtr EmptyElement() {
  FormulaItemPtr group(new FormulaItem);
  group->kind = kItemGroup;
  group->subExpression.reset(new FormulaExpression);
  group->subExpression->hasItems = true;
  group->subExpression->items.push_back(FormulaItemPtr(new FormulaItem));
  return group;
}

// The index returned is compared with BracketGroupType and used for the counters in ParseGroup, so
// both arrays must keep the order of that enum. For a token that is no bracket, opening is left as
// it was.
int BracketTypeOf(const std::string& token, bool& opening) {
  static const char* kOpen[] = {"(", "[", "{"};
  static const char* kClose[] = {")", "]", "}"};
  for (int type = 0; type < 3; ++type) {
    if (token == kOpen[type]) {
      opening = true;
      return type;
    }
    if (token == kClose[type]) {
      opening = false;
      return type;
    }
  }
  return -1;
}

// On entry position is the opening bracket; on success it is the matching close, so the loop in
// ParseRange goes on right behind the group. On failure it is unchanged.
bool ParseGroup(EquationItem& equation, const bridge::TextVector& tokens, BracketGroupType type, int& position,
                int lastAllowed, std::vector<FormulaItemPtr>& elements, int depth) {
  // 200 nested brackets pass and the 201st fails. The error returns in this code count on SetError
  // giving 0, which makes the result false.
  if (depth > kMaxNesting) return equation.SetError(kFormulaErrorTooDeep) != 0;
  const int count = static_cast<int>(tokens.size());
  // A lastAllowed of 0 means no limit but the end of the tokens.
  const int end = lastAllowed == 0 ? count - 1 : std::min(lastAllowed, count - 1);
  int ownDepth = 0;
  int opened[3] = {0, 0, 0};
  int closed[3] = {0, 0, 0};
  // Brackets of the other two types are only counted. While one is open, a comma does not split
  // and a close of the own type fails the group, as in "( [ )".
  auto othersBalanced = [&] {
    for (int t = 0; t < 3; ++t)
      if (t != type && opened[t] != closed[t]) return false;
    return true;
  };
  int elementStart = position + 1;
  for (int j = position; j <= end; ++j) {
    const std::string& token = tokens[j];
    bool opening = false;
    const int bracket = BracketTypeOf(token, opening);
    if (bracket == type) {
      ownDepth += opening ? 1 : -1;
      if (opening || ownDepth != 0) continue;
      if (!othersBalanced()) break;
      if (j == position + 1) {
        // An empty pair: no elements.
      } else if (elementStart == j) {
        elements.push_back(EmptyElement());
      } else {
        FormulaItemPtr element = ParseElement(equation, tokens, elementStart, j - 1, depth);
        if (!element) return false;
        elements.push_back(std::move(element));
      }
      position = j;
      return true;
    }
    if (bracket >= 0) {
      (opening ? opened : closed)[bracket]++;
      continue;
    }
    // In "(f(x, y), z)" the first comma is at ownDepth 2 and stays inside its element; the second
    // is at 1 and splits. Square brackets are never split, so there a comma becomes an operator
    // item.
    if (type != kSquareBrackets && token == "," && ownDepth == 1 && othersBalanced() && j != count - 1) {
      // "(a,,b)" and "(,a)" end here, whereas a comma just before the close is accepted through
      // EmptyElement.
      if (elementStart == j) return equation.SetError(kFormulaErrorEmptyElement) != 0;
      FormulaItemPtr element = ParseElement(equation, tokens, elementStart, j - 1, depth);
      if (!element) return false;
      elements.push_back(std::move(element));
      elementStart = j + 1;
    }
  }
  return equation.SetError(kFormulaErrorUnclosedGroup) != 0;
}

FormulaItemPtr NewGroupItem() {
  FormulaItemPtr item(new FormulaItem);
  item->kind = kItemGroup;
  item->subExpression.reset(new FormulaExpression);
  item->subExpression->hasItems = true;
  return item;
}

bool ParseRange(EquationItem& equation, const bridge::TextVector& tokens, int first, int last,
                std::vector<FormulaItemPtr>& items, int depth) {
  // The latest item is held back because the next token may still change it: a name becomes a call
  // at "(" and an indexed name at "[".
  FormulaItemPtr pending;
  auto flush = [&] {
    if (pending) items.push_back(std::move(pending));
  };
  bool previousWasName = false;
  // A sign stands first in a range or, as users write 2 * -3, right after an
  // operator; "++" and "--" excepted, after which a "-" is a minus.
  bool signPlace = true;
  bool minus = false;
  for (int i = first; i <= last; ++i) {
    const std::string& token = tokens[i];
    const bool afterName = previousWasName;
    // For 2 * -3, "*" opens a sign place, "-" only sets minus, and 3 is stored as -3. In a - 3 the
    // name closes the place, so "-" becomes an operator.
    const bool atSignPlace = signPlace;
    previousWasName = false;
    signPlace = false;
    if (token == "(") {
      if (afterName && pending && pending->kind == kItemName) {
        if (!IsBuiltinFunctionName(pending->text)) return equation.SetError(kFormulaErrorNotAFunction) != 0;
        // The name item is changed in place and keeps its sign, so -sin(x) negates the result of
        // the call.
        pending->kind = kItemCall;
        pending->subExpression.reset(new FormulaExpression);
        pending->subExpression->hasItems = true;
        pending->subExpression->functionName = pending->text;
        pending->functionId = FormulaFunctionLibrary::BuiltinFunctionId(pending->text);
        // Each argument becomes one group item: min(a, b) gives two and rand() none.
        // ExecuteBuiltinFunction checks this count.
        if (!ParseGroup(equation, tokens, kRoundBrackets, i, last, pending->subExpression->items, depth + 1))
          return false;
        continue;
      }
      flush();
      pending = NewGroupItem();
      pending->negated = minus;
      minus = false;
      if (!ParseGroup(equation, tokens, kRoundBrackets, i, last, pending->subExpression->items, depth + 1))
        return false;
      continue;
    }
    if (IsNumberTextOf(token, true)) {
      flush();
      pending.reset(new FormulaItem);
      pending->value.reset(new FormulaValue);
      // The value converts the token's text itself; then only the number is kept, so evaluation
      // need not read the text again.
      pending->value->SetText(token.c_str());
      pending->value->SetNumber(pending->value->ToNumber());
      pending->value->text.clear();
      if (minus) pending->value->Negate();
      minus = false;
      continue;
    }
    if (IsIdentifierTextOf(token)) {
      flush();
      pending.reset(new FormulaItem);
      pending->kind = kItemName;
      pending->text = token;
      pending->negated = minus;
      minus = false;
      previousWasName = true;
      continue;
    }
    if (IsQuotedTextOf(token)) {
      flush();
      pending.reset(new FormulaItem);
      pending->value.reset(new FormulaValue);
      pending->value->SetText(bridge::Unquote(token).c_str());
      pending->negated = minus;
      minus = false;
      continue;
    }
    if (token == "[" || token == "{") {
      const bool indexed = token == "[" && afterName && pending && pending->kind == kItemName;
      if (!indexed) {
        flush();
        pending = NewGroupItem();
        pending->negated = minus;
        minus = false;
      }
      // An index goes into the name's own list, while other brackets fill the new group. The kind
      // changes only after this choice.
      std::vector<FormulaItemPtr>& target = indexed ? pending->indexList : pending->subExpression->items;
      if (indexed) {
        pending->kind = kItemIndexedName;
        pending->hasIndexList = true;
      }
      if (!ParseGroup(equation, tokens, token == "[" ? kSquareBrackets : kBraces, i, last, target, depth + 1))
        return false;
      continue;
    }
    if (atSignPlace && (token == "-" || token == "+")) {
      minus = token == "-";
      continue;
    }
    // Quoted text was taken earlier, so it may hold such bytes. The cast matters because char can
    // be signed, and then no value would reach 0x80.
    if (std::any_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      return equation.SetError(kFormulaErrorHighBitToken) != 0;
    flush();
    pending.reset(new FormulaItem);
    const std::int32_t code = FormulaOperatorCodeOfText(token.c_str());
    if (code != 0) {
      pending->kind = kItemOperator;
      pending->operatorCodes.push_back(code);
      signPlace = code != kOpIncrement && code != kOpDecrement;
    }
  }
  // Without this the last item of the range would be lost, since items are stored only when the
  // next one begins.
  flush();
  return true;
}

}  // namespace

FormulaItemPtr ParseFormulaTokens(EquationItem& equation, const bridge::TextVector& tokens, int first, int last) {
  return ParseElement(equation, tokens, first, last, 0);
}

bool ParseBracketGroup(EquationItem& equation, const char* open, const char* close, const bridge::TextVector& tokens,
                       BracketGroupType type, int& position, int lastAllowed, std::vector<FormulaItemPtr>& elements) {
  // Starts at depth 1 because the bracket at position already counts as one level.
  return ParseGroup(equation, tokens, type, position, lastAllowed, elements, 1);
}

bool ParseFormulaRange(EquationItem& equation, const bridge::TextVector& tokens, int first, int last,
                       std::vector<FormulaItemPtr>& items) {
  return ParseRange(equation, tokens, first, last, items, 0);
}

bool IsBuiltinFunctionName(const std::string& name) {
  if (!IsIdentifierTextOf(name)) return false;
  // Goes by the callable names rather than BuiltinFunctionId, which also knows "equal".
  for (const char* callable : FormulaFunctionLibrary::BuiltinFunctionNames())
    if (name == callable) return true;
  return false;
}

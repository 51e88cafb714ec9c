#pragma once
// The items of a compiled project script: the flat sequence the reading pass
// makes (PrevScriptItem) and the tree of statements the runtime executes
// (ScriptItem).
#include <cstdint>
#include <memory>
#include <vector>

#include "formula/EquationItem.h"
#include "formula/FormulaValue.h"
#include "formula/LockedAllocation.h"
#include "foundation/LockedAllocator.h"

enum ScriptItemKind : std::int32_t {
  kScriptFormulaItem = 0,
  kScriptPunctuationItem = 1,
  kScriptKeywordItem = 2,
};

enum ScriptPunctuation : std::uint32_t {
  kScriptOpenBrace = 3,
  kScriptCloseBrace = 4,
  kScriptSemicolon = 5,
  kScriptColon = 6,
};

enum ScriptKeyword : std::int32_t {
  kScriptBreak = 1,
  kScriptCase = 2,
  kScriptDo = 3,
  kScriptFor = 4,
  kScriptWhile = 5,
  kScriptIf = 6,
  kScriptElse = 7,
  kScriptSwitch = 8,
  kScriptDefault = 9,
  kScriptContinue = 11,
  kScriptRootFrame = 12,
};

using ScriptConditions = std::vector<std::unique_ptr<EquationItem>>;

struct PrevScriptItem : LockedAllocation {
  std::int32_t kind = kScriptFormulaItem;
  std::uint32_t punctuation = 0;
  std::vector<std::int32_t> keywordCodes;
  std::uint32_t line = 0;
  std::uint32_t index = 0;
  std::unique_ptr<EquationItem> formula;
  ScriptConditions conditions;

  std::int32_t Keyword() const { return keywordCodes.empty() ? 0 : keywordCodes.front(); }
};

struct ScriptItem;
// The statement lists and the reading pass's item list grow under lock kind 5,
// as the program's containers do.
using ScriptStatementList = std::vector<std::unique_ptr<ScriptItem>, LockedAllocator<std::unique_ptr<ScriptItem>>>;
using PrevScriptItemList =
    std::vector<std::unique_ptr<PrevScriptItem>, LockedAllocator<std::unique_ptr<PrevScriptItem>>>;

struct ScriptItem : LockedAllocation {
  ScriptItem() = default;
  ScriptItem(const ScriptItem&) = delete;
  ScriptItem& operator=(const ScriptItem&) = delete;
  ~ScriptItem();

  std::int32_t kind = kScriptFormulaItem;
  std::vector<std::int32_t> keywordCodes;
  std::unique_ptr<EquationItem> formula;
  ScriptConditions conditions;
  std::uint32_t line = 0;
  ScriptStatementList body;
  bool hasBlock = false;
  std::int32_t innerOpens = 0;
  std::int32_t innerCloses = 0;

  // Run-time state.
  bool active = false;
  std::int32_t resumeIndex = 0;
  FormulaValuePtr switchValue;
  bool taken = false;
  bool ifSeen = false;

  std::int32_t Keyword() const { return keywordCodes.empty() ? 0 : keywordCodes.front(); }
  bool IsElseIf() const { return keywordCodes.size() > 1 && keywordCodes[1] == kScriptIf; }
  // do, for, while, if, else and switch hold a body.
  bool OwnsBody() const { return kind == kScriptKeywordItem && Keyword() >= kScriptDo && Keyword() <= kScriptSwitch; }
  bool IsLoop() const { return Keyword() == kScriptDo || Keyword() == kScriptFor || Keyword() == kScriptWhile; }
};

// The statements below are freed one by one from a list of their own, not by
// each body freeing the next: however deep a script nests, freeing it needs
// no more stack than one statement.
inline ScriptItem::~ScriptItem() {
  ScriptStatementList pending = std::move(body);
  while (!pending.empty()) {
    std::unique_ptr<ScriptItem> item = std::move(pending.back());
    pending.pop_back();
    for (auto& inner : item->body) pending.push_back(std::move(inner));
    item->body.clear();
  }
}

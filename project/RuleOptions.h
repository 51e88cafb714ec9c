#pragma once
// The first part of every rule: how its value is cut out, the conditions, and
// for database output the table and column it fills.
#include <cstdint>
#include <string>

#include "project/RuleTypes.h"

class CompoundRuleList;

class RuleOptions {
 public:
  // Every text empty, every switch and number 0, and a new empty condition list.
  RuleOptions();
  // Releases the texts; the condition list stays (whoever owns the rule releases it).
  ~RuleOptions() = default;
  RuleOptions(const RuleOptions&) = delete;
  RuleOptions& operator=(const RuleOptions&) = delete;

  std::wstring beforetext;  // kind 0
  std::wstring aftertext;   // kind 0
  // Kind 1: the line numbers, separated by any of blank ; , . :
  std::wstring numbers;
  std::int32_t usingallstring = 0;  // kind 1: keep whole lines, else cut at restriction
  std::wstring restriction;
  RuleSourceField conditionfield = 0;  // preselected in the rule editor's condition editor
  RuleOperator conditionoperator = 0;
  std::wstring conditiontext;
  std::int32_t findaction = kRuleBetweenTexts;  // the RuleKind
  std::int32_t usingsemanticbrackets = 0;       // kept for the project file only
  std::int32_t usinglines = 0;                  // kept for the project file only
  std::int32_t usingcompound = 0;               // the conditions are used
  std::int32_t bracketsoption = 0;              // editor state while the program runs; not stored
  std::wstring column;                          // database rules: the column filled
  std::wstring table;                           // database rules: the table of that column
  std::wstring titlename;                       // kind 2
  std::wstring titledelim;                      // kind 2
  std::int32_t usingtitles = 0;                 // kept for the project file only
  std::int32_t usingtitlesmultiline = 0;        // kind 2
  std::wstring titleendstring;                  // kind 2
  CompoundRuleList* conditions;                 // never null after construction
};

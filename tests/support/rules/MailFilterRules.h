#pragma once
// What the filtering tests share: stored messages and the rules that pick
// values out of them.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CTable.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"

namespace vellamora::test {

inline std::string Message(const std::string& from, const std::string& subject, const std::string& body) {
  return "From: " + from + "\r\nTo: desk@example.test\r\nSubject: " + subject +
         "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

inline CRule* AddRule(RuleSet& set, std::wstring name, RuleKind kind) {
  auto* rule = new CRule;
  rule->name = std::move(name);
  rule->findaction = kind;
  set.AddRule(rule);
  return rule;
}

// The rule matches only a text that holds the words.
inline CRule* Require(CRule* rule, std::wstring words) {
  auto* condition = new CompoundRule;
  condition->findtypefield = 3;
  condition->findworkfield = 0;
  condition->findmailtext = std::move(words);
  rule->conditions->Add(condition);
  rule->usingcompound = 1;
  return rule;
}

// The rest of the line "title: value", for texts that hold such a line.
inline CRule* AddTitleRule(RuleSet& set, std::wstring name, std::wstring title) {
  CRule* rule = AddRule(set, std::move(name), kRuleAfterTitle);
  rule->titlename = title;
  rule->titledelim = L":";
  return Require(rule, title + L":");
}

// A column of the built table, its caption, filled by the rule of that name.
inline void AddBuiltTableColumn(CProjectSettings& settings, const std::wstring& caption, const std::wstring& rule) {
  CTable& columns = *settings.BuildTableColumns;
  if (columns.GetColumnCount() == 0) {
    columns.AddColumn(L"caption");
    columns.AddColumn(L"rule");
  }
  columns.AddRow(-1);
  columns.CopyCellText(columns.GetRowCount() - 1, 0, caption);
  columns.CopyCellText(columns.GetRowCount() - 1, 1, rule);
}

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vellamora::test

// What the sending tab's menus insert and how a recipient row travels as text.
#include <gtest/gtest.h>

#include <set>

#include "shell/SendingTabFields.h"

using namespace vellamora;

// A separator closes the field before it, and what follows the last one counts as a field only
// when it is not empty. So a;b; gives two fields, a lone separator gives one empty field, and ;b
// gives two.
TEST(SendingTabFields, RowTextSplitsAtEverySeparatorButTheLast) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> fields;
  } cases[] = {
      {L"a;b;c", {L"a", L"b", L"c"}},
      {L"a;;c", {L"a", L"", L"c"}},
      {L"a;b;", {L"a", L"b"}},
      {L";", {L""}},
      {L";b", {L"", L"b"}},
      {L"", {}},
      {L"Анна;anna@example.org", {L"Анна", L"anna@example.org"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitRowText(c.text), c.fields) << std::string(c.text.begin(), c.text.end());
}

TEST(SendingTabFields, ACopiedRowIsItsCellsJoinedUnquoted) {
  EXPECT_EQ(JoinRowText({L"a", L"b", L"c"}), L"a;b;c");
  // With no row chosen only the separators remain, one fewer than the columns.
  EXPECT_EQ(JoinRowText({L"", L"", L""}), L";;");
  EXPECT_EQ(JoinRowText({}), L"");
  // A cell holding the separator comes back as one field more.
  EXPECT_EQ(SplitRowText(JoinRowText({L"x;y", L"z"})).size(), 3u);
}

// The set gathers the column commands first. Each later insert must then find its number free,
// which catches an overlap with a column, a variable or an earlier built-in field.
TEST(SendingTabFields, ColumnAndVariableItemsNeverShareACommand) {
  std::set<int> commands;
  for (int column = 0; column < kMaxColumnItems; ++column) {
    const int command = kFirstColumnCommand + column;
    EXPECT_EQ(ColumnOfCommand(command), column);
    EXPECT_FALSE(VariableOfCommand(command).has_value()) << command;
    commands.insert(command);
  }
  for (int variable = 0; variable < kMaxVariableItems; ++variable) {
    const int command = kFirstVariableCommand + variable;
    EXPECT_EQ(VariableOfCommand(command), variable);
    EXPECT_FALSE(ColumnOfCommand(command).has_value()) << command;
    EXPECT_TRUE(commands.insert(command).second) << command;
  }
  for (const auto& field : BuiltInFields()) {
    EXPECT_TRUE(commands.insert(field.command).second) << field.command;
    // Both lookups return optionals, so this asks whether a value is present; an index of 0 would
    // count as a match too.
    EXPECT_FALSE(ColumnOfCommand(field.command) || VariableOfCommand(field.command));
  }
  // The recent projects keep their commands.
  for (int recent = 34000; recent <= 34011; ++recent) EXPECT_FALSE(commands.count(recent)) << recent;
  // The first number past each range must give no index: the upper bounds are exclusive.
  EXPECT_FALSE(ColumnOfCommand(kFirstColumnCommand + kMaxColumnItems).has_value());
  EXPECT_FALSE(VariableOfCommand(kFirstVariableCommand + kMaxVariableItems).has_value());
}

TEST(SendingTabFields, TheBuiltInItemsInsertTheirFieldsInMenuOrder) {
  const auto fields = BuiltInFields();
  // The test stops here on a wrong count, since the fixed indexes up to 14 would read past the end
  // of a shorter list.
  ASSERT_EQ(fields.size(), 15u);
  EXPECT_EQ(fields[0].command, 32932);
  EXPECT_EQ(FieldText(fields[0].name), L"{%$Now%}");
  EXPECT_EQ(fields[11].name, L"$Subject");
  EXPECT_EQ(fields[13].command, 32963);
  EXPECT_EQ(fields[13].name, L"$MyEMail");
  EXPECT_EQ(fields[14].command, kInsertVariableByName);
  // The name carries the kind of field, ! for a column and $Var. for a variable, and FieldText
  // puts the same braces and percent signs around either.
  EXPECT_EQ(FieldText(ColumnFieldName(L"E-mail")), L"{%!E-mail%}");
  EXPECT_EQ(FieldText(VariableFieldName(L"Город")), L"{%$Var.Город%}");
}

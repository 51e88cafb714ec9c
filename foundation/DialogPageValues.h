#pragma once
// What a settings dialog's pages show, without the windows: the value of
// each control by its id, the texts each control takes from the language
// files, and which check box enables which controls. The windows copy these
// values into their controls and back; the mapping to and from the records
// lives in the core, where it is tested without a display.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellamora {

struct PageValues {
  std::map<int, bool> checks;
  // The selected entry of a drop-down list, -1 for none.
  std::map<int, int> selections;
  std::map<int, std::wstring> texts;
  // The entries of a list whose entries come from the record rather than from
  // the language files (the recipient columns).
  std::map<int, std::vector<std::wstring>> entries;
  bool operator==(const PageValues&) const = default;
};

// A control's text: text number n of the window section (source 0) or entry
// n of the shared button list (source 1).
struct ControlText {
  int control;
  int text;
  int source = 0;
};

// A drop-down list filled with texts of the window section, in this order.
struct ListTexts {
  int control;
  std::vector<int> texts;
};

// A check box and the controls it enables while it is checked.
struct EnableRule {
  int check;
  std::vector<int> controls;
};

// The texts of one page of a dialog.
struct PageTexts {
  int tabCaption;
  std::vector<ControlText> controls;
  std::vector<ListTexts> lists;
};

// A page's value of a control: false, -1 and an empty text when the page has none.
bool CheckedIn(const PageValues& page, int control);
int SelectionIn(const PageValues& page, int control);
std::wstring TextIn(const PageValues& page, int control);
// The list position a stored value shows: none for a value the list has no entry for.
int ShownSelection(std::int32_t value, int entries);

// The number at the start of a text (blanks, a sign, then digits), as the
// classic conversion reads it: 0 when there is none; beyond the 32-bit range
// it stops at the range's end.
std::int32_t LeadingInteger(const std::wstring& text);
// The decimal floating-point number at the start of a text; 0 when there is none.
double LeadingDecimal(const std::wstring& text);
// A one-line value as it may go into a record: line breaks would carry into
// protocol lines and headers, so they are taken out.
std::wstring OneLine(const std::wstring& text);

}  // namespace vellamora

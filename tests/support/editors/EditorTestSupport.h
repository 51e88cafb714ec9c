#pragma once
// An editor with a fixed 8 x 16 pixel cell in an 800 x 480 client area, a
// clipboard in memory, and helpers that press keys as the window passes them on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "editors/ExtEditor.h"
#include "editors/TextMeasurer.h"
#include "foundation/Clipboard.h"

namespace vellamora::test {

class MemoryClipboard : public Clipboard {
 public:
  MemoryClipboard() { InstallClipboard(this); }
  ~MemoryClipboard() override { InstallClipboard(nullptr); }
  bool SetText(const std::wstring& text) override {
    content.opened = true;
    content.hasText = true;
    content.text = text;
    return true;
  }
  Content GetText() override { return content; }
  Content content{true, false, {}};
};

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

struct EditorHarness {
  FixedWidthMeasurer measurer{kCellWidth, kCellHeight};
  ExtEditor editor{measurer};
  explicit EditorHarness(std::wstring_view text = {}, int width = 800, int height = 480) {
    editor.OnSize(width, height);
    if (!text.empty()) editor.SetText(text);
  }
};

// Keys that type characters, as the window reports them: key down, then the
// character ("\b" is Backspace, "\r" Enter).
inline void Type(ScrivletEditor& editor, std::wstring_view text) {
  for (wchar_t c : text) {
    editor.OnKeyDown(c == L'\b' ? EditorKey::Backspace : EditorKey::Character, c);
    editor.OnChar(c);
  }
}

inline void Press(ScrivletEditor& editor, EditorKey key, int times = 1) {
  for (int i = 0; i < times; ++i) {
    editor.OnKeyDown(key);
    editor.OnKeyUp(key);
  }
}

// Shift held around the keys.
inline void PressShifted(ScrivletEditor& editor, EditorKey key, int times = 1) {
  editor.OnKeyDown(EditorKey::Shift);
  for (int i = 0; i < times; ++i) editor.OnKeyDown(key);
  editor.OnKeyUp(EditorKey::Shift);
}

// Control held, then a character (what Ctrl+letter types).
inline void ControlChar(ScrivletEditor& editor, wchar_t character) {
  editor.OnKeyDown(EditorKey::Control);
  editor.OnKeyDown(EditorKey::Character, character);
  editor.OnChar(character);
  editor.OnKeyUp(EditorKey::Control);
}

// Client point of the left edge of a column (no scrolling).
inline EditorPoint ClientPointOf(ScrivletEditor& editor, int line, int column) {
  const EditorPoint p = editor.ColumnToPoint(line, column);
  return {p.x - editor.HorizontalBar().position + 1, p.y - editor.VerticalBar().position + 2};
}

struct Caret {
  int line;
  int column;
  bool operator==(const Caret&) const = default;
};
inline Caret CaretOf(const ScrivletEditor& editor) { return {editor.GetCaretLine(), editor.GetCaretColumn()}; }
inline std::ostream& operator<<(std::ostream& out, const Caret& caret) {
  return out << "(" << caret.line << "," << caret.column << ")";
}

}  // namespace vellamora::test

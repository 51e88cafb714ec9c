// The editor control under a virtual display, driven through the real event
// loop as a user drives it: typing Latin and Cyrillic, Enter, Backspace and
// Delete, selecting with Shift and the mouse, the clipboard and undo keys,
// scrolling a long text, and the look of highlighted HTML and script text.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <X11/keysym.h>

#include <cwchar>
#include <string>
#include <vector>

#include "support/ui/EditorWindowTestSupport.h"
#include "support/ScreenPixels.h"
#include "support/XKeyboard.h"
#include "foundation/Clipboard.h"
#include "foundation/ui/WxClipboard.h"
#include "platform/Utf8.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

struct WindowTest : EditorWindowTest {};

std::wstring LongText(int lines) {
  std::wstring text;
  for (int i = 1; i <= lines; ++i) text += L"Строка " + std::to_wstring(i) + L" of a long text\r\n";
  return text;
}

// Text the editor shows in one colour: a run of a line's characters.
struct ColouredText {
  int line;
  int column;
  const wchar_t* text;
  std::uint32_t colour;  // 0x00BBGGRR
};

// The client area of a run of cells of a line.
wxRect CellsRect(ExtEdit* editor, int line, int first, int end) {
  ScrivletEditor& model = editor->Model();
  const EditorPoint from = model.ColumnToPoint(line, first);
  const EditorPoint to = model.ColumnToPoint(line, end);
  return wxRect(from.x - model.HorizontalBar().position, from.y - model.VerticalBar().position, to.x - from.x,
                model.LineHeight());
}

// A glyph of the editor's font leaves at least this many pixels of ink, and
// all but its blends with a neighbour's are of its colour.
constexpr int kInkPerCharacter = 4;
constexpr double kShareOfItsColour = 0.85;

Ink InkOfText(ExtEdit* editor, const wxImage& shown, const ColouredText& run) {
  const int end = run.column + static_cast<int>(std::wcslen(run.text));
  return InkOf(shown, CellsRect(editor, run.line, run.column, end), ColourOf(run.colour),
               ColourOf(editor_colours::kBackground));
}

int Glyphs(const wchar_t* text) {
  int count = 0;
  for (; *text; ++text) count += *text != L' ';
  return count;
}

bool ShowsInItsColour(const Ink& ink, const ColouredText& run) {
  return ink.pixels >= kInkPerCharacter * Glyphs(run.text) && ink.Share() >= kShareOfItsColour;
}

int PixelsOfColour(const wxImage& image, std::uint32_t colour) {
  const wxColour wanted = ColourOf(colour);
  int count = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      count += wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == wanted;
  return count;
}

// The editor's text as the screen shows it once painted: each run drawn in
// its colour, and the line numbers' fill beside them. The picture is kept as the artifact.
void ExpectShownInTheirColours(ExtEdit* editor, const std::vector<ColouredText>& runs, const std::string& artifact) {
  for (const ColouredText& run : runs) {
    ASSERT_EQ(editor->Model().Text().LineText(run.line).substr(run.column, std::wcslen(run.text)), run.text);
  }
  const wxRect client(editor->ClientToScreen(wxPoint(0, 0)), editor->GetClientSize());
  const wxImage shown = SettledScreen(
      client, [] { PumpAWhile(1); },
      [&](const wxImage& picture) {
        for (const ColouredText& run : runs)
          if (!ShowsInItsColour(InkOfText(editor, picture, run), run)) return false;
        return PixelsOfColour(picture, editor_colours::kLineNumberFill) > 100;
      });
  SaveArtifact(shown, artifact);
  for (const ColouredText& run : runs) {
    const Ink ink = InkOfText(editor, shown, run);
    EXPECT_TRUE(ShowsInItsColour(ink, run))
        << WideToUtf8(run.text) << " on line " << run.line + 1 << ": " << ink.ofColour << " of " << ink.pixels
        << " pixels of ink in its colour " << std::hex << run.colour;
  }
  EXPECT_GT(PixelsOfColour(shown, editor_colours::kLineNumberFill), 100);
}

wxRect ScreenRectOf(wxWindow* window) { return wxRect(window->GetScreenPosition(), window->GetSize()); }

}  // namespace

TEST_F(WindowTest, TypingLatinAndCyrillicWithEnterBackspaceAndDelete) {
  auto* host = new EditorHost;
  XKeyboard keyboard([] { PumpAWhile(1); }, XKeyboard::ToolkitOnThisThread());
  ASSERT_TRUE(keyboard.Ready());
  wxUIActionSimulator simulator;
  simulator.Text("Hello ");
  keyboard.Type(L"Мир");
  PressKey(WXK_RETURN);
  keyboard.Type(L"Вторая строка");
  PressKey(WXK_RETURN);
  simulator.Text("third");
  PumpAWhile();
  EXPECT_EQ(host->editor->GetText(), L"Hello Мир\r\nВторая строка\r\nthird\r\n");
  EXPECT_EQ(host->editor->GetCaretLine(), 2);
  EXPECT_EQ(host->editor->GetCaretColumn(), 5);

  // Backspace at the start of a line joins it to the line above.
  PressKey(WXK_HOME);
  PressKey(WXK_BACK);
  EXPECT_EQ(host->editor->GetText(), L"Hello Мир\r\nВторая строкаthird\r\n");
  // Delete at the end of a line joins the next one.
  PressKey(WXK_UP);
  PressKey(WXK_END);
  PressKey(WXK_DELETE);
  EXPECT_EQ(host->editor->GetText(), L"Hello МирВторая строкаthird\r\n");
  PressKey(WXK_BACK);
  PressKey(WXK_BACK);
  PressKey(WXK_DELETE);
  EXPECT_EQ(host->editor->GetText(), L"Hello Мторая строкаthird\r\n");
  EXPECT_GT(host->edits, 0);
  host->Destroy();
}

TEST_F(WindowTest, SelectingWithShiftArrowsAndTheMouse) {
  auto* host = new EditorHost;
  ExtEdit* editor = host->editor;
  editor->SetText(L"alpha beta gamma\r\nsecond line");
  editor->RefreshLayout();
  PumpAWhile();
  wxUIActionSimulator simulator;
  simulator.KeyDown(WXK_SHIFT);
  for (int i = 0; i < 5; ++i) simulator.Char(WXK_RIGHT);
  simulator.KeyUp(WXK_SHIFT);
  PumpAWhile();
  EXPECT_EQ(editor->Model().SelectedText(), L"alpha");
  PressKey(WXK_RIGHT);
  EXPECT_FALSE(editor->Model().HasSelection());

  Drag(editor, CellPoint(editor, 0, 6), CellPoint(editor, 1, 6));
  EXPECT_EQ(editor->Model().SelectedText(), L"beta gamma\r\nsecond");
  EXPECT_EQ(editor->GetCaretLine(), 1);
  DoubleClick(editor, CellPoint(editor, 0, 13));
  EXPECT_EQ(editor->Model().SelectedText(), L"gamma");
  // Typing replaces what the mouse selected...
  wxUIActionSimulator().Text("x");
  PumpAWhile();
  EXPECT_EQ(editor->GetText(), L"alpha beta x\r\nsecond line");
  // ...but Shift empties a selection at the caret: a capital goes in there.
  DoubleClick(editor, CellPoint(editor, 0, 2));
  EXPECT_EQ(editor->Model().SelectedText(), L"alpha");
  wxUIActionSimulator().Text("Y");
  PumpAWhile();
  EXPECT_EQ(editor->GetText(), L"alphaY beta x\r\nsecond line");
  host->Destroy();
}

TEST_F(WindowTest, SelectAllCopyCutAndPasteThroughTheSystemClipboard) {
  WxClipboard clipboard;
  InstallClipboard(&clipboard);
  auto* host = new EditorHost;
  ExtEdit* editor = host->editor;
  editor->SetText(L"Копия и вставка");
  PumpAWhile();
  PressKey('a', wxMOD_CONTROL);
  EXPECT_EQ(editor->Model().SelectedText(), L"Копия и вставка");
  PressKey('c', wxMOD_CONTROL);
  EXPECT_EQ(PasteTextFromClipboard(), L"Копия и вставка");
  PressKey('x', wxMOD_CONTROL);
  EXPECT_EQ(editor->GetText(), L"\r\n");
  PressKey('v', wxMOD_CONTROL);
  PressKey('v', wxMOD_CONTROL);
  EXPECT_EQ(editor->GetText(), L"Копия и вставкаКопия и вставка\r\n");

  // Text another program put there, with its own line ends.
  {
    wxClipboardLocker locker;
    ASSERT_FALSE(!locker);
    wxTheClipboard->SetData(new wxTextDataObject(wxString(L"\nвнешний\nтекст")));
  }
  PressKey('v', wxMOD_CONTROL);
  EXPECT_EQ(editor->GetText(), L"Копия и вставкаКопия и вставка\r\nвнешний\r\nтекст\r\n");
  EXPECT_EQ(editor->GetCaretLine(), 2);
  EXPECT_EQ(editor->GetCaretColumn(), 5);
  host->Destroy();
  InstallClipboard(nullptr);
}

TEST_F(WindowTest, UndoAndRedoWithCtrlZAndCtrlY) {
  auto* host = new EditorHost;
  ExtEdit* editor = host->editor;
  wxUIActionSimulator().Text("abc");
  PumpAWhile();
  PressKey('z', wxMOD_CONTROL);
  PressKey('z', wxMOD_CONTROL);
  EXPECT_EQ(editor->GetText(), L"a\r\n");
  PressKey('y', wxMOD_CONTROL);
  EXPECT_EQ(editor->GetText(), L"ab\r\n");
  EXPECT_TRUE(editor->CanUndo());
  EXPECT_TRUE(editor->CanRedo());
  // The owner heard of every change of the history.
  EXPECT_TRUE(PumpUntil([&] { return host->undoNotices >= 6; }));
  host->Destroy();
}

TEST_F(WindowTest, ScrollingALongTextWithTheWheelAndTheCaret) {
  auto* host = new EditorHost;
  ExtEdit* editor = host->editor;
  editor->SetText(LongText(2000));
  editor->RefreshLayout();
  PumpAWhile();
  ScrivletEditor& model = editor->Model();
  const int cy = model.LineHeight();
  XKeyboard keyboard([] { PumpAWhile(1); }, XKeyboard::ToolkitOnThisThread());
  wxUIActionSimulator().MouseMove(editor->ClientToScreen(wxPoint(200, 100)));
  PumpAWhile();
  keyboard.Wheel(true, 3);
  EXPECT_TRUE(PumpUntil([&] { return model.VerticalBar().position == 15 * cy; })) << model.VerticalBar().position;
  EXPECT_EQ(editor->GetScrollPos(wxVERTICAL), 15 * cy);
  keyboard.Wheel(false, 1);
  EXPECT_TRUE(PumpUntil([&] { return model.VerticalBar().position == 10 * cy; }));

  // The caret walked down past the bottom drags the view along.
  editor->SetFocus();
  for (int i = 0; i < 60; ++i) PressKey(WXK_DOWN);
  EXPECT_EQ(editor->GetCaretLine(), 60);
  const EditorPoint caret = model.CaretClientPoint();
  EXPECT_GE(caret.y, 0);
  EXPECT_LE(caret.y + cy, editor->GetClientSize().y);
  EXPECT_GT(model.VerticalBar().position, 10 * cy);
  Screenshot("editor_long_text_scrolled.png", ScreenRectOf(editor));
  host->Destroy();
}

TEST_F(WindowTest, HighlightedHtmlAndScriptTextAsTheUserSeesThem) {
  using namespace editor_colours;
  auto* host = new EditorHost;
  ExtEdit* editor = host->editor;
  editor->SetEditorLanguage(3);
  editor->SetText(
      L"<html>\r\n<head><title>Рассылка</title></head>\r\n<body bgcolor=\"#FFFFFF\">\r\n"
      L"<!-- приветствие -->\r\n<p>Здравствуйте, [Имя]!</p>\r\n<table border=\"1\"><tr><td>Цена</td></tr></table>\r\n"
      L"</body>\r\n</html>\r\n");
  editor->RefreshLayout();
  // The caret stands at the start of the first line: no run begins there.
  ExpectShownInTheirColours(editor,
                            {{1, 0, L"<head><title>", kKeyword},
                             {1, 13, L"Рассылка", 0x000000},
                             {2, 6, L"bgcolor=", 0x000000},
                             {2, 14, L"\"#FFFFFF\"", kString},
                             {3, 0, L"<!-- приветствие -->", kComment},
                             {4, 3, L"Здравствуйте, [Имя]!", 0x000000},
                             {7, 0, L"</html>", kKeyword}},
                            "editor_html.png");

  editor->SetExtraWordText(L"getcurs;len;mid;");
  editor->SetExtraKeywords(L"getcurs;len;mid;", 1);
  editor->SetEditorLanguage(6);
  editor->SetText(
      L"// курс на сегодня\r\nnumber rate = getcurs(\"USD\");\r\nif (len(name) > 0) {\r\n  total = rate * 2;\r\n}"
      L"\r\nwhile (FALSE) break;\r\n");
  editor->RefreshLayout();
  ExpectShownInTheirColours(editor,
                            {{0, 3, L"курс на сегодня", kComment},
                             {1, 0, L"number", kKeyword},
                             {1, 14, L"getcurs", kExtraWord},
                             {1, 22, L"\"USD\"", kString},
                             {2, 0, L"if", kKeyword},
                             {2, 4, L"len", kExtraWord},
                             {2, 8, L"name", 0x000000},
                             {5, 0, L"while", kKeyword},
                             {5, 14, L"break", kKeyword}},
                            "editor_script.png");
  host->Destroy();
}

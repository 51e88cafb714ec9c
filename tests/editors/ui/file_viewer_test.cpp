// The file viewer driven as a user drives it: keys, wheel and scroll bar move
// through a long file, the mouse selects, Ctrl+C puts the selection on the
// real clipboard, and a selection over 10 MiB is offered as a file instead.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "support/ui/EditorWindowTestSupport.h"
#include "editors/ui/CBFViewerCtrl.h"
#include "foundation/CLanguageItem.h"
#include "foundation/FileDialogs.h"
#include "foundation/ui/WxClipboard.h"
#include "support/XKeyboard.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// The load notice is accepted only under this id, and the control must report the same id back.
constexpr int kViewerId = 1296;

// Each line is 14 bytes, five for "line ", seven digits and the line end, so line i starts at byte
// i * 14. The tests lean on this to turn file positions into line numbers; it holds up to
// 9,999,999.
std::string NumberedLines(int count) {
  std::string text;
  char line[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "line %07d\r\n", i);
    text += line;
  }
  return text;
}

// A frame with the viewer filling its client area. The notice handler is bound before a test can
// load a file, so no notice is missed, and the focus is set only after the frame is shown, since
// the simulated keys go to the focused window.
struct ViewerHost {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "viewer host", wxPoint(0, 0), wxSize(640, 420));
  CBFViewerCtrl* viewer = new CBFViewerCtrl(frame, kViewerId, wxPoint(0, 0), frame->GetClientSize());
  int loadedNotices = 0;
  ViewerHost() {
    frame->Bind(EVT_VIEWER_LOADED, [this](wxCommandEvent& event) {
      if (event.GetId() == kViewerId && event.GetInt() == CBFViewerCtrl::kViewerLoadedCode) ++loadedNotices;
    });
    frame->Show();
    frame->Raise();
    PumpAWhile(20);
    viewer->SetFocus();
  }
  // Destroying the frame takes the viewer, its child, with it.
  ~ViewerHost() { frame->Destroy(); }
  // The file position of the line in the top row.
  std::int64_t TopStart() const {
    const CDataHandler* h = viewer->Handler();
    // Top is an index into the records the handler holds, not a line number of the file; the
    // record's start gives the position in the file.
    return h->Records()[h->Top()].start;
  }
  // Client point of a character cell.
  wxPoint Cell(int row, int column) const {
    wxClientDC dc(viewer);
    dc.SetFont(viewer->ViewerFont());
    return wxPoint(CDataHandler::kLeftMargin + column * dc.GetCharWidth() + 1,
                   row * viewer->LineHeight() + viewer->LineHeight() / 2);
  }
};

// Stands in for the file dialogs while it lives: it accepts every file request with the given path
// and keeps what the viewer proposed. It has to exist before the key that opens the dialog is
// pressed.
class ScriptedSave : public FileDialogs {
 public:
  explicit ScriptedSave(std::wstring path) : path_(std::move(path)) { InstallFileDialogs(this); }
  ~ScriptedSave() override { InstallFileDialogs(nullptr); }
  FileDialogAnswer ChooseFile(const FileDialogRequest& request) override {
    proposed = request.fileName;
    saveDialog = request.save;
    return {true, path_, 0};
  }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return std::nullopt; }
  std::wstring proposed;
  bool saveDialog = false;

 private:
  std::wstring path_;
};

std::wstring ClipboardText() { return WxClipboard().GetText().text; }

}  // namespace

using FileViewer = EditorWindowTest;

TEST_F(FileViewer, KeysWheelAndScrollBarMoveThroughALongFile) {
  const auto path = home.Root() / "long.log";
  WriteFileBytes(path, NumberedLines(50000));  // 700,000 bytes, past the first window
  ViewerHost host;
  // The type is left to detection, which must settle on ASCII for these lines.
  ASSERT_TRUE(host.viewer->LoadFile(path.string(), kDetectDataType, true));
  ASSERT_TRUE(PumpUntil([&] { return host.loadedNotices == 1; }));
  EXPECT_EQ(host.viewer->Type(), kAsciiData);
  EXPECT_EQ(host.viewer->GetId(), kViewerId);
  EXPECT_EQ(host.viewer->GetScrollRange(wxVERTICAL), 1001);
  // A page moves one line less than the window shows.
  const int page = host.viewer->Handler()->VisibleLines() - 1;

  PressKey(WXK_DOWN);
  PressKey(WXK_DOWN);
  EXPECT_EQ(host.TopStart(), 2 * 14);
  PressKey(WXK_PAGEDOWN);
  EXPECT_EQ(host.TopStart(), (2 + page) * 14);
  PressKey(WXK_UP);
  EXPECT_EQ(host.TopStart(), (1 + page) * 14);

  XKeyboard keyboard([] { PumpAWhile(2); });
  ASSERT_TRUE(keyboard.Ready());
  const wxPoint middle = host.viewer->ClientToScreen(wxPoint(200, 100));
  keyboard.Click(middle.x, middle.y);
  // The pointer must be over the viewer for the wheel to reach it, hence the click. One notch
  // moves three lines, from 1 + page to 4 + page, and the result is waited for because the event
  // comes through the display server.
  keyboard.Wheel(true, 1);
  ASSERT_TRUE(PumpUntil([&] { return host.TopStart() == (4 + page) * 14; })) << host.TopStart();

  PressKey(WXK_END);
  const CDataHandler* h = host.viewer->Handler();
  // The records now reach the end of the file: the last line starts at 699,986, and the line end
  // after it makes no extra empty record.
  EXPECT_EQ(h->Records().back().start, 49999 * 14);
  EXPECT_EQ(host.viewer->GetScrollPos(wxVERTICAL), 1000);
  Screenshot("file_viewer_end.png", host.frame->GetScreenRect());
  PressKey(WXK_HOME);
  EXPECT_EQ(host.TopStart(), 0);
  EXPECT_EQ(host.viewer->GetScrollPos(wxVERTICAL), 0);

  // The thumb dragged to the middle shows the middle of the file.
  wxScrollWinEvent drag(wxEVT_SCROLLWIN_THUMBTRACK, 500, wxVERTICAL);
  // The event is handed straight to the viewer, so the position can be read without waiting.
  drag.SetEventObject(host.viewer);
  host.viewer->GetEventHandler()->ProcessEvent(drag);
  // The bar runs from 0 to 1000, so 500 stands for half of 700,000 bytes. A page of lines is
  // allowed either way.
  EXPECT_NEAR(static_cast<double>(host.TopStart()), 350000.0, 14.0 * page);
}

TEST_F(FileViewer, TheMouseSelectsAndCtrlCCopiesToTheClipboard) {
  const auto path = home.Root() / "letter.txt";
  WriteFileBytes(path, "Dear reader,\r\nthis is the second line\r\nand a third one\r\n");
  ViewerHost host;
  ASSERT_TRUE(host.viewer->LoadFile(path.string(), kAsciiData, true));
  // A known text goes in first, so that a copy of nothing would show if it emptied or replaced it.
  ASSERT_TRUE(WxClipboard().SetText(L"before"));
  PressKey('c', wxMOD_CONTROL);
  EXPECT_EQ(ClipboardText(), L"before") << "nothing selected, nothing copied";

  Drag(host.viewer, host.Cell(0, 5), host.Cell(1, 4));
  EXPECT_EQ(host.viewer->Handler()->SelectionStart(), 5);
  // The second line starts at 14, after twelve characters and a line end, so column 4 is 18. The
  // end is exclusive: 5 to 18 is "reader,", the line end and "this".
  EXPECT_EQ(host.viewer->Handler()->SelectionEnd(), 18);
  Screenshot("file_viewer_selection.png", host.frame->GetScreenRect());
  PressKey('c', wxMOD_CONTROL);
  EXPECT_EQ(ClipboardText(), L"reader,\r\nthis");

  PressKey(WXK_SHIFT);
  EXPECT_EQ(host.viewer->Handler()->SelectionEnd(), 18) << "Shift alone does nothing";
  PressKey('a', wxMOD_CONTROL);
  // Ctrl+Insert copies just as Ctrl+C does.
  PressKey(WXK_INSERT, wxMOD_CONTROL);
  EXPECT_EQ(ClipboardText(), L"Dear reader,\r\nthis is the second line\r\nand a third one\r\n");
}

TEST_F(FileViewer, DataTypesAreFoundFromTheFirstBytes) {
  struct Case {
    const char* name;
    // The two UTF-16 samples are built with an explicit length, since they hold zero bytes at
    // which a plain literal would end.
    std::string bytes;
    bool loads;
    ViewerDataType type;
  } cases[] = {
      {"little.txt", std::string("\xFF\xFEh\0i\0", 6), true, kUnicodeData},
      {"big.txt", std::string("\xFE\xFF\0h\0i", 6), false, kBigEndianUnicodeData},
      {"data.bin", std::string(400, '\x01') + std::string(100, 'a'), true, kBinaryData},
      {"empty.txt", "", false, kAsciiData},
  };
  ViewerHost host;
  for (const Case& c : cases) {
    const auto path = home.Root() / c.name;
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(host.viewer->LoadFile(path.string(), kDetectDataType, true), c.loads) << c.name;
    if (c.loads) EXPECT_EQ(host.viewer->Type(), c.type) << c.name;
    // One host serves all the cases, so a refused file must also drop the handler of the file
    // loaded before it.
    EXPECT_EQ(host.viewer->Handler() != nullptr, c.loads) << c.name;
  }
  // Loaded as text, a file of control bytes is shown as text.
  const auto controls = home.Root() / "data.bin";
  // Naming the type skips the detection that found the same bytes binary.
  ASSERT_TRUE(host.viewer->LoadFile(controls.string(), kAsciiData, true));
  EXPECT_EQ(host.viewer->Handler()->TypeName(), L"ASCII");
}

TEST_F(FileViewer, ACopyOverTenMiBAsksAndSavesToAFileInEitherLanguage) {
  const struct {
    const char* file;
    std::wstring question;
  } languages[] = {
      {"english.xml", L"Selected text is too big for the clipboard!\rDo you want to save it to a file instead?"},
      {"russian.xml", L"Выделенный текст слишком велик для буфера обмена!\rСохранить его в файл?"},
  };
  const auto path = home.Root() / "big.log";
  WriteFileBytes(path, "first bytes\n");
  // The file grows to 10,485,860 bytes, just over 10 MiB; the added part reads as zeros.
  ASSERT_EQ(truncate(path.c_str(), (10 << 20) + 100), 0);
  for (const auto& language : languages) {
    CLanguageItem texts;
    ASSERT_EQ(texts.LoadLanguageFile(
                  (std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / language.file).wstring()),
              1);
    ViewerHost host;
    host.viewer->SetLanguage(&texts, nullptr);
    ASSERT_TRUE(host.viewer->LoadFile(path.string(), kDetectDataType, true));
    // A name for each language keeps the second round from passing on the file saved by the first.
    const auto saved = home.Root() / (std::string("saved-") + language.file);
    ScriptedSave dialogs(saved.wstring());
    ASSERT_TRUE(WxClipboard().SetText(L"untouched"));
    // The answer is queued ahead because the question comes up while Ctrl+C is being handled.
    home.Notifications().QueueAnswer(kAnswerYes);
    const size_t before = home.Notifications().Count();
    PressKey('a', wxMOD_CONTROL);
    PressKey('c', wxMOD_CONTROL);
    ASSERT_EQ(home.Notifications().Count(), before + 1);
    EXPECT_EQ(home.Notifications().Messages().back().text, language.question);
    EXPECT_TRUE(dialogs.saveDialog);
    EXPECT_EQ(dialogs.proposed, L"Unknown.txt");
    // The saved file must hold the whole selection, and the clipboard must keep its earlier text.
    EXPECT_EQ(std::filesystem::file_size(saved), (10u << 20) + 100);
    EXPECT_EQ(ReadFileBytes(saved).substr(0, 12), "first bytes\n");
    EXPECT_EQ(ClipboardText(), L"untouched");
  }
}

TEST_F(FileViewer, ASelectionLargerThanTheWindowGoesToTheClipboardWhole) {
  const auto path = home.Root() / "table.csv";
  const std::string text = NumberedLines(40000);  // 560,000 bytes: the copy is read from the file
  WriteFileBytes(path, text);
  ViewerHost host;
  ASSERT_TRUE(host.viewer->LoadFile(path.string(), kAsciiData, true));
  PressKey(WXK_PAGEDOWN);
  // After the page down the selection begins well inside the file. Four rows further and two
  // columns back make 4 * 14 - 2 = 54 bytes.
  Drag(host.viewer, host.Cell(2, 5), host.Cell(6, 3));
  const std::int64_t start = host.viewer->Handler()->SelectionStart();
  const std::int64_t end = host.viewer->Handler()->SelectionEnd();
  ASSERT_LT(start, end);
  PressKey('c', wxMOD_CONTROL);
  // The expected text is cut out by the viewer's own offsets, since the size of a page depends on
  // the window and the font.
  EXPECT_EQ(ClipboardText(), wxString::FromUTF8(text.substr(start, end - start)).ToStdWstring());
  PressKey('a', wxMOD_CONTROL);
  PressKey('c', wxMOD_CONTROL);
  const std::wstring copied = ClipboardText();
  ASSERT_EQ(copied.size(), text.size());
  // Compared as a plain condition, so that a failure does not print 560,000 characters. The text
  // is ASCII, so bytes and wide characters match one to one.
  EXPECT_TRUE(copied == std::wstring(text.begin(), text.end()));
}

TEST_F(FileViewer, TheHorizontalBarShiftsRowsAndTheMouseHitsWhatIsDrawn) {
  const auto path = home.Root() / "wide.txt";
  WriteFileBytes(path, std::string("0123456789abcdefghijklmnopqrstuvwxyz\r\nsecond\r\n"));
  ViewerHost host;
  ASSERT_TRUE(host.viewer->LoadFile(path.string(), kAsciiData, true));
  EXPECT_EQ(host.viewer->GetScrollRange(wxHORIZONTAL), CDataHandler::kHorizontalRange + 1);
  // Sends one scroll event and returns where the bar stands afterwards.
  const auto scroll = [&](wxEventType type, int position = 0) {
    wxScrollWinEvent event(type, position, wxHORIZONTAL);
    event.SetEventObject(host.viewer);
    host.viewer->GetEventHandler()->ProcessEvent(event);
    return host.viewer->GetScrollPos(wxHORIZONTAL);
  };
  const struct {
    wxEventType type;
    int position;
    int expected;
  } steps[] = {
      // clang-format off
      {wxEVT_SCROLLWIN_LINEDOWN, 0, 1},   {wxEVT_SCROLLWIN_PAGEDOWN, 0, 16}, {wxEVT_SCROLLWIN_LINEUP, 0, 15},
      {wxEVT_SCROLLWIN_BOTTOM, 0, 150},   {wxEVT_SCROLLWIN_PAGEDOWN, 0, 150}, {wxEVT_SCROLLWIN_TOP, 0, 0},
      {wxEVT_SCROLLWIN_PAGEUP, 0, 0},     {wxEVT_SCROLLWIN_THUMBTRACK, 10, 10},
      // clang-format on
  };
  // The steps build on each other: a page is 15 columns, from 1 to 16, and moves past either end
  // stop at 150 or 0. The last step must leave the bar at 10 for the drag below.
  for (const auto& step : steps) EXPECT_EQ(scroll(step.type, step.position), step.expected);
  // Ten characters scrolled out: a drag over the drawn "cde" selects them.
  Drag(host.viewer, host.Cell(0, 2), host.Cell(0, 5));
  // Drawn column 2 is character 12 of the line, the c, and the end at column 5 gives 15.
  EXPECT_EQ(host.viewer->Handler()->SelectionStart(), 12);
  EXPECT_EQ(host.viewer->Handler()->SelectionEnd(), 15);
  Screenshot("file_viewer_scrolled_right.png", host.frame->GetScreenRect());
}

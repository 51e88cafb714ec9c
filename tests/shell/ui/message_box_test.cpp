// The program's message boxes as the toolkit shows them, in the interface
// language: their buttons carry the language file's words (not the desktop's
// stock ones), and their caption heads the box, so a caption wider than a
// narrow box is still read whole.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "support/ProjectFileParts.h"
#include "support/ui/CommandTestSupport.h"
#include "foundation/LangWindow.h"
#include "foundation/LanguageText.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "shell/ProjectOpenTexts.h"
#include "shell/ui/WxNotifier.h"
#include "transport/MailJobTexts.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// What a shown box holds: the words of its buttons and the texts of its labels.
struct ShownMessageBox {
  bool found = false;
  // The X server's id of the window, used to ask the server about it and to give it the keyboard;
  // zero until a box is found.
  unsigned long window = 0;
  // Its frame is where the user sees it once the window manager has placed it.
  bool placed = false;
  // The frame around the box in screen coordinates, decorations included, as the screenshots need
  // it.
  wxRect area;
  std::string title;
  std::vector<std::string> buttons;
  std::vector<std::string> labels;
};

// Walks the widget tree downwards and sorts its texts into buttons and labels. A button with a
// text of its own ends the walk there; other widgets are searched further.
void CollectWidgets(GtkWidget* widget, ShownMessageBox& box) {
  if (GTK_IS_BUTTON(widget)) {
    if (const gchar* label = gtk_button_get_label(GTK_BUTTON(widget))) {
      std::string word(label);
      // The toolkit marks a mnemonic with an underscore, so "_Yes" becomes "Yes". Every underscore
      // goes, also one meant as a character.
      word.erase(std::remove(word.begin(), word.end(), '_'), word.end());
      box.buttons.push_back(word);
      // Stopping here keeps the label inside the button out of the box's labels, where it would
      // pass for message text.
      return;
    }
  }
  if (GTK_IS_LABEL(widget)) box.labels.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
  // The forall variant also visits a container's internal children, which a plain foreach leaves
  // out. The callback is a C function pointer and cannot capture, so the box travels through the
  // data pointer.
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { CollectWidgets(child, *static_cast<ShownMessageBox*>(data)); }, &box);
}

// Takes a picture of the box in plain values: the widgets are read on the interface thread and no
// widget pointer leaves it, so the user's thread can keep the result after the box has closed.
// Without a box, found and placed stay false.
ShownMessageBox MessageBoxOnScreen() {
  return OnInterfaceThread<ShownMessageBox>([] {
    ShownMessageBox box;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next)
      if (GTK_IS_MESSAGE_DIALOG(window->data) && gtk_widget_get_mapped(GTK_WIDGET(window->data))) {
        box.found = true;
        GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window->data));
        box.window = gdk_x11_window_get_xid(shown);
        box.placed = ShownByServer(box.window);
        GdkRectangle frame;
        gdk_window_get_frame_extents(shown, &frame);
        box.area = wxRect(frame.x, frame.y, frame.width, frame.height);
        // An unset title is a null pointer, from which no string may be built.
        if (const gchar* title = gtk_window_get_title(GTK_WINDOW(window->data))) box.title = title;
        CollectWidgets(GTK_WIDGET(window->data), box);
        // The first mapped message dialog is the answer; further ones are not looked at.
        break;
      }
    // The caller owns the list but not the windows in it, so only the list is freed.
    g_list_free(windows);
    return box;
  });
}

// Matches a whole text, not a part of one: "OK" is not found in a label that merely contains it.
bool Holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class MessageBoxTest : public WindowCommandsTest {};

}  // namespace

TEST_F(MessageBoxTest, ButtonsSpeakTheInterfaceLanguageAndTheCaptionIsReadWhole) {
  // Rows that differ only in kDefaultButton2 show that the flag is honoured: Yes/No answers
  // kAnswerYes to Return, and with the flag kAnswerNo. In the three-button row with the flag,
  // Return likewise takes No, not Cancel.
  struct Case {
    unsigned flags;
    std::vector<std::string> russian, english;
    int answer;  // Return takes the default button: the first, else the second one asked for
  } cases[] = {
      {kBoxYesNo | kIconQuestion, {"Да", "Нет"}, {"Yes", "No"}, kAnswerYes},
      {kBoxYesNo | kIconQuestion | kDefaultButton2, {"Да", "Нет"}, {"Yes", "No"}, kAnswerNo},
      {kBoxYesNoCancel | kIconWarning | kDefaultButton2, {"Да", "Нет", "Отмена"}, {"Yes", "No", "Cancel"}, kAnswerNo},
      {kBoxOkCancel | kIconWarning | kDefaultButton2, {"OK", "Отмена"}, {"OK", "Cancel"}, kAnswerCancel},
      {kBoxAbortRetryIgnore | kIconError,
       {"Прервать", "Повторить", "Пропустить"},
       {"Abort", "Retry", "Ignore"},
       kAnswerAbort},
      {kBoxOkCancel | kIconWarning, {"OK", "Отмена"}, {"OK", "Cancel"}, kAnswerOk},
      {kBoxOk | kIconInformation, {"OK"}, {"OK"}, kAnswerOk},
  };
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    const bool english = std::wstring(language) == L"english.xml";
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    // A short text under a long caption makes the narrowest box.
    const std::wstring caption = english ? L"Mailing finished: the report follows" : L"Рассылка завершена: отчёт ниже";
    const std::wstring text = english ? L"Sent: 7" : L"Отправлено: 7";
    // Numbers the screenshots within a language, so the first Russian box is saved as
    // message_box_1_ru.png.
    int shot = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.flags);
      // Minus one means that the box has not been answered yet.
      std::atomic<int> answer{-1};
      // The call returns only when the box is answered, so it is queued instead of made here. That
      // leaves this thread free to start the user who will press the key.
      wxTheApp->CallAfter([&] { answer = ShowMessageBoxNow(text, caption, c.flags); });
      // Declared outside the user's thread, which fills it, so that the texts can be checked after
      // the box has gone.
      ShownMessageBox box;
      UserThread user([&](XKeyboard& keyboard) {
        // Each poll overwrites the box, and the one that ends the wait is kept. Waiting for placed
        // rather than found makes the saved area the one where the box really stands.
        if (!WaitOnInterface([&] { return (box = MessageBoxOnScreen()).placed; })) {
          // A box left open would keep the interface waiting, so it is answered before the failure
          // is told. FAIL leaves just this lambda, and the test goes on to join the thread.
          AnswerLeftBoxes();
          FAIL() << "the box never showed";
        }
        SaveScreenArea("message_box_" + std::to_string(++shot) + (english ? "_en" : "_ru") + ".png", box.area);
        // The key goes to the window that has the keyboard, so the box must have it before Return
        // is pressed.
        keyboard.Focus(box.window);
        keyboard.PressKeySymbol(XK_Return);
        // Waiting until the box is gone keeps the next case from taking this one for its own.
        if (!WaitOnInterface([] { return !MessageBoxOnScreen().found; })) {
          AnswerLeftBoxes();
          ADD_FAILURE() << "Return did not answer the box";
        }
      });
      // The box is written by the user's thread and may be read only after the join.
      user.Join();
      // The box leaves the screen before its call has returned and stored the answer, so the
      // answer is awaited separately.
      ASSERT_TRUE(PumpUntil([&] { return answer.load() != -1; }));
      EXPECT_EQ(answer.load(), c.answer);
      const std::vector<std::string>& words = english ? c.english : c.russian;
      // The count catches an extra button and the loop a missing or untranslated one; their order
      // is not checked.
      EXPECT_EQ(box.buttons.size(), words.size());
      for (const std::string& word : words) EXPECT_TRUE(Holds(box.buttons, word)) << "no button " << word;
      EXPECT_EQ(box.title, WideToUtf8(caption));
      EXPECT_TRUE(Holds(box.labels, WideToUtf8(caption))) << "the caption is not in the box";
      EXPECT_TRUE(Holds(box.labels, WideToUtf8(text)));
    }
    StopAndMoveHome();
  }
}

namespace {

// The lines the box's labels are laid out in, as the toolkit broke them.
std::vector<std::string> ShownLines() {
  return OnInterfaceThread<std::vector<std::string>>([] {
    std::vector<std::string> lines;
    // A std::function, because the walk has to call itself by name. Its address passes through the
    // callback's data pointer, and it stays alive until the walk ends.
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
      // A label that is not mapped has no line on the screen and is left out.
      if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget)) {
        // The layout belongs to the label and is not released here.
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
        const std::string text = pango_layout_get_text(layout);
        for (int i = 0; i < pango_layout_get_line_count(layout); ++i) {
          const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
          // Start and length count bytes of the UTF-8 text, not characters, so they fit substr on
          // the byte string even for Russian.
          lines.push_back(
              text.substr(static_cast<std::size_t>(line->start_index), static_cast<std::size_t>(line->length)));
        }
      }
      if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) { (*static_cast<decltype(collect)*>(data))(child); }, &collect);
    };
    GList* windows = gtk_window_list_toplevels();
    // Unlike MessageBoxOnScreen, this gathers every mapped message dialog, and the words of
    // buttons come in among the lines.
    for (GList* window = windows; window; window = window->next)
      if (GTK_IS_MESSAGE_DIALOG(window->data) && gtk_widget_get_mapped(GTK_WIDGET(window->data)))
        collect(GTK_WIDGET(window->data));
    g_list_free(windows);
    return lines;
  });
}

}  // namespace

// The box a stopped mailing shows keeps each of its statements on a line of
// its own: the number of messages sent is never broken off onto a line alone.
TEST_F(MessageBoxTest, TheStopBoxKeepsEachStatementOnALineOfItsOwn) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    const auto& app = App();
    LangWindow texts;
    texts.LoadWindowTexts(kMailJobTextSection, app.currentLanguage, app.defaultLanguage);
    // Unescaping comes before filling, so the numbers put in are not themselves unescaped.
    const std::wstring text =
        FillLanguageText(UnescapeLanguageText(texts.GetLangText(kSendStoppedText)), {L"9", L"10", L"20"});
    const std::wstring caption = texts.GetLangText(kSendStoppedCaptionText);
    std::atomic<int> answer{-1};
    wxTheApp->CallAfter([&] { answer = ShowMessageBoxNow(text, caption, kBoxOk | kIconInformation); });
    std::vector<std::string> lines;
    UserThread user([&](XKeyboard& keyboard) {
      ShownMessageBox box;
      if (!WaitOnInterface([&] { return (box = MessageBoxOnScreen()).placed; })) {
        AnswerLeftBoxes();
        FAIL() << "the box never showed";
      }
      // Read while the box is up, since the layouts go away with it.
      lines = ShownLines();
      // Both file names begin with a seven-letter word, so the pictures are stop_box_russian.png
      // and stop_box_english.png.
      SaveScreenArea(std::string("stop_box_") + WideToUtf8(language).substr(0, 7) + ".png", box.area);
      keyboard.Focus(box.window);
      keyboard.PressKeySymbol(XK_Return);
      if (!WaitOnInterface([] { return !MessageBoxOnScreen().found; })) AnswerLeftBoxes();
    });
    user.Join();
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != -1; }));
    // Each line of the text is shown as one line, none broken at a word.
    std::size_t start = 0;
    const std::string whole = WideToUtf8(text);
    // The bound includes the end of the text. For "a\nb" the statements start at 0 and 2, and the
    // next start, 4, ends the loop. A text that ends in a line break yields a last, empty
    // statement.
    while (start <= whole.size()) {
      std::size_t end = whole.find('\n', start);
      if (end == std::string::npos) end = whole.size();
      const std::string statement = whole.substr(start, end - start);
      EXPECT_TRUE(std::find_if(lines.begin(), lines.end(),
                               [&](std::string line) {
                                 while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
                                 // The line was passed by value, so trimming its end changed a
                                 // copy; the rest must equal the statement exactly.
                                 return line == statement;
                               }) != lines.end())
          << "\"" << statement << "\" is not one line of the box";
      start = end + 1;
    }
    for (std::string line : lines) {
      while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
      // Fails on a line of nothing but digits and full stops, such as "20.", which is what a
      // wrapped count would leave. Empty lines pass.
      EXPECT_FALSE(!line.empty() && line.find_first_not_of("0123456789.") == std::string::npos)
          << "a line holds only \"" << line << "\"";
    }
    StopAndMoveHome();
  }
}

namespace {

// The program's boxes shown for real while it lives; the test's recording
// notifier again afterwards.
class RealBoxes {
 public:
  // Swaps only the notifier; the registry, paths and clock stay those of the test's home, which
  // must outlive this object.
  explicit RealBoxes(TestHome& home) : home_(home) {
    InstallServices({&boxes_, &home.Registry(), &home.TestPaths(), &home.TestClock()});
  }
  // The body runs before the members are destroyed, so the services stop pointing at boxes_ while
  // it still exists.
  ~RealBoxes() { InstallServices({&home_.Notifications(), &home_.Registry(), &home_.TestPaths(), &home_.TestClock()}); }
  // The installed services hold the address of this object's notifier, and a copy would put the
  // recording one back when it ended.
  RealBoxes(const RealBoxes&) = delete;
  RealBoxes& operator=(const RealBoxes&) = delete;

 private:
  TestHome& home_;
  WxNotifier boxes_;
};

}  // namespace

// A project file that lacks the recipient table it names opens without
// recipients, and the box of the Open says so in the interface language,
// naming the file and the part, before anything can be saved over it.
TEST_F(MessageBoxTest, TheBoxOfAProjectOpenedWithoutItsTableNamesThePart) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    const bool english = std::wstring(language) == L"english.xml";
    SCOPED_TRACE(WideToUtf8(language));
    const auto mailing = home_->Root() / "mailing.vdx";
    // A complete project is saved first, and the file under test is made from it by leaving out
    // one part, so the missing table is the difference being tested.
    SaveMailing(mailing, {{L"Анна", L"anna@example.test"}}, [](CProjectSettings&) {});
    const auto lacking = home_->Root() / (english ? "no table.vdx" : "без таблицы.vdx");
    WriteBytes(lacking, CabinetWithout(mailing, {"docs/table.lst"}));
    Start(language);
    LangWindow texts;
    texts.LoadWindowTexts(kProjectOpenTextsSection, App().currentLanguage, App().defaultLanguage);
    const std::wstring caption = texts.GetLangText(kMessageMissingCaptionText);
    // The expected words are spelled out here, because comparing the box with the language file
    // alone would also pass if both were empty.
    EXPECT_EQ(caption, english ? L"Open project" : L"Открытие проекта");
    const std::wstring reason = FillLanguageText(texts.GetLangText(kTableMissingText), {L"docs/table.lst"});
    EXPECT_NE(reason.find(english ? L"recipient table docs/table.lst" : L"таблицы получателей docs/table.lst"),
              std::wstring::npos)
        << WideToUtf8(reason);
    {
      // The block limits the real boxes to this one Open; the recording notifier is back before
      // the program is stopped.
      RealBoxes real(*home_);
      ShownMessageBox box;
      // The user starts before the command is given, since the box that the command brings up
      // waits for this thread's Return.
      UserThread user([&](XKeyboard& keyboard) {
        if (!WaitOnInterface([&] { return (box = MessageBoxOnScreen()).placed; })) {
          AnswerLeftBoxes();
          FAIL() << "the box never showed";
        }
        SaveScreenArea(std::string("open_without_table_") + (english ? "en" : "ru") + ".png", box.area);
        keyboard.Focus(box.window);
        keyboard.PressKeySymbol(XK_Return);
        if (!WaitOnInterface([] { return !MessageBoxOnScreen().found; })) {
          AnswerLeftBoxes();
          ADD_FAILURE() << "Return did not answer the box";
        }
      });
      // The path is queued before the command, ready for the file dialog that Open asks.
      dialogs_.answers.push_back(WidePath(lacking));
      Command(kCmdFileOpen);
      user.Join();
      EXPECT_EQ(box.title, WideToUtf8(caption));
      // Searches for a part of a label, unlike Holds, because the file name and the reason may
      // share a label with other words.
      const auto holding = [&](const std::wstring& text) {
        return std::any_of(box.labels.begin(), box.labels.end(),
                           [&](const std::string& label) { return label.find(WideToUtf8(text)) != std::string::npos; });
      };
      EXPECT_TRUE(holding(WidePath(lacking))) << "the box does not name the file";
      EXPECT_TRUE(holding(reason)) << "the box does not say the table lacks";
    }
    // The project is open in spite of the message: its path is set and its subject was read, while
    // the recipients have no columns at all.
    EXPECT_EQ(App().project->ProjectPath, WidePath(lacking));
    EXPECT_EQ(App().project->Recipients.GetColumnCount(), 0);
    EXPECT_EQ(App().project->Subject, L"Hello {%!Name%}");
    StopAndMoveHome();
  }
}

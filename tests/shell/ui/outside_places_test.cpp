// A project from someone else whose receive folder points outside its own
// folder: opening it makes nothing there, Receive asks first, No leaves the
// place untouched and starts nothing, Yes brings the mail there from the
// real Dovecot and holds while the project is open.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestHome.h"
#include "support/ui/CommandTestSupport.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/WritePlaces.h"
#include "shell/WritePlaceQuestion.h"
#include "shell/ui/WxNotifier.h"
#include "support/peers/MailServers.h"
#include "support/ScopedEnvironment.h"
#include "support/transport/PostfixMail.h"

namespace fs = std::filesystem;
using namespace vellamora;
using namespace vellamora::test;

namespace {


// The program's own message boxes: the question about outside places is shown
// for real, to be answered by the user; every other box is only kept.
class QuestionBoxes : public WxNotifier {
 public:
  explicit QuestionBoxes(std::wstring caption) : caption_(std::move(caption)) {}
  std::vector<std::wstring> Questions() const {
    std::lock_guard lock(mutex_);
    return questions_;
  }

 protected:
  int ShowOnInterfaceThread(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    if (caption != caption_) return kAnswerOk;
    {
      std::lock_guard lock(mutex_);
      questions_.push_back(text);
    }
    return WxNotifier::ShowOnInterfaceThread(text, caption, flags);
  }

 private:
  std::wstring caption_;
  mutable std::mutex mutex_;
  std::vector<std::wstring> questions_;
};

std::wstring QuestionCaption(const CCorvantApp& app) {
  LangWindow texts;
  return texts.LoadWindowTexts(kWritePlaceTextsSection, app.currentLanguage, app.defaultLanguage);
}

}  // namespace

// Last: the display library's macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The shown top-level window whose title (as UTF-8, as the toolkit sets it)
// is the text; 0 when none.
unsigned long ShownWindowTitled(const std::string& title, wxRect& area) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False), utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  unsigned long found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* value = nullptr;
      if (XGetWindowProperty(display, children[i], name, 0, 1024, False, utf8, &type, &format, &items, &after,
                             &value) == Success &&
          value) {
        XWindowAttributes attributes;
        if (title == reinterpret_cast<char*>(value) && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
          found = children[i];
          area = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
        }
        XFree(value);
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

// On the user's thread: waits for the question, keeps a picture of it and
// answers with the key; false when it never showed or stayed after the key.
bool AnswerQuestion(XKeyboard& keyboard, const std::wstring& caption, unsigned long key, const std::string& picture) {
  const std::string title = WideToUtf8(caption);
  wxRect area;
  unsigned long box = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !box && std::chrono::steady_clock::now() < deadline;)
    if (!(box = ShownWindowTitled(title, area))) std::this_thread::yield();
  if (!box) return false;
  keyboard.Focus(box);
  if (!picture.empty()) SaveScreenArea(picture, area);
  // A key lost on a loaded machine is given once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    keyboard.PressKeySymbol(key);
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;) {
      if (!ShownWindowTitled(title, area)) return true;
      std::this_thread::yield();
    }
  }
  return false;
}

class OutsidePlacesTest : public WindowCommandsTest {
 protected:
  // A project file as it comes from someone else: saved here, then the
  // record of this machine's own places forgotten.
  fs::path ReceivedProject(const std::function<void(CProjectSettings&)>& settings) {
    const fs::path file = home_->Root() / "projects" / "received.vdx";
    fs::create_directories(file.parent_path());
    CProject project;
    project.SettingsRecord->ReceiveMailFolder = WidePath(Inbox());
    settings(*project.SettingsRecord);
    EXPECT_EQ(project.SaveProject(WidePath(file)), 1) << WideToUtf8(project.ErrorText);
    fs::remove(PlaceRecordPath());
    return file;
  }

  void OpenProject(const fs::path& file) {
    dialogs_.answers.push_back(WidePath(file));
    Command(kCmdFileOpen);
    ASSERT_EQ(App().project->ProjectPath, WidePath(file));
  }

  // The receive command as the user gives it, with the user answering the question.
  void ReceiveAnswering(const std::wstring& caption, unsigned long key, const std::string& picture) {
    bool answered = false;
    UserThread user([&](XKeyboard& keyboard) { answered = AnswerQuestion(keyboard, caption, key, picture); });
    Command(kCmdReceive);
    user.Join();
    EXPECT_TRUE(answered) << "the question did not show, or stayed";
  }

  void UseQuestionBoxes() {
    boxes_ = std::make_unique<QuestionBoxes>(QuestionCaption(App()));
    InstallServices({boxes_.get(), &home_->Registry(), &home_->TestPaths(), &home_->TestClock()});
  }
  void TearDown() override {
    WindowCommandsTest::TearDown();
    if (home_) InstallServices({&home_->Notifications(), &home_->Registry(), &home_->TestPaths(), &home_->TestClock()});
  }

  // Outside the program's folders and the project file's own.
  fs::path Elsewhere() const { return home_->Root() / "elsewhere"; }
  fs::path Inbox() const { return Elsewhere() / "inbox"; }
  std::unique_ptr<QuestionBoxes> boxes_;
};

}  // namespace

TEST_F(OutsidePlacesTest, ReceiveAsksBeforeWritingOutsideAndNoCreatesNothing) {
  MailServers servers(home_->Root());
  ScopedEnvironment trust("SSL_CERT_FILE", servers.Value("CA_FILE"));
  SendThroughPostfix(servers, {{"Outside", L"The mail for the folder outside."}}, {});
  ASSERT_EQ(servers.WaitForMessages(1).size(), 1u);
  const fs::path file = ReceivedProject([&](CProjectSettings& s) {
    s.Pop3Server = L"localhost";
    s.Pop3Port = servers.Port("POP3_PORT");
    s.Pop3Login = Utf8ToWide(servers.User());
    s.Pop3Password = Utf8ToWide(servers.Password());
  });

  Start(L"russian.xml");
  UseQuestionBoxes();
  OpenProject(file);
  // Listing the project's folders at the open made nothing there.
  EXPECT_FALSE(fs::exists(Elsewhere()));

  const std::wstring caption = QuestionCaption(App());
  EXPECT_EQ(caption, L"Папки вне проекта");
  ReceiveAnswering(caption, XK_Escape, "outside_places_question_ru.png");
  ASSERT_EQ(boxes_->Questions().size(), 1u);
  const std::wstring question = boxes_->Questions()[0];
  EXPECT_NE(question.find(L"Разрешить"), std::wstring::npos) << WideToUtf8(question);
  EXPECT_NE(question.find(WidePath(Inbox())), std::wstring::npos) << WideToUtf8(question);
  ASSERT_TRUE(PumpUntil([] { return !App().mailJobs.IsRunning(); }));
  EXPECT_FALSE(fs::exists(Elsewhere()));
  EXPECT_EQ(window_->ReceivedList()->GetItemCount(), 0);
  EXPECT_EQ(servers.WaitForMessages(1).size(), 1u);  // still on the server

  ReceiveAnswering(caption, XK_Return, "");
  ASSERT_TRUE(PumpUntil([&] { return window_->ReceivedList()->GetItemCount() == 1 && !App().mailJobs.IsRunning(); },
                        std::chrono::seconds(60)));
  ASSERT_EQ(App().receivedMailPaths.size(), 1u);
  EXPECT_EQ(fs::path(App().receivedMailPaths[0]).parent_path(), Inbox());
  EXPECT_NE(ReadBytes(App().receivedMailPaths[0]).find("Subject: Outside"), std::string::npos);

  // The yes holds while the project is open: the next Receive asks nothing.
  Command(kCmdReceive);
  ASSERT_TRUE(PumpUntil([] { return !App().mailJobs.IsRunning(); }, std::chrono::seconds(60)));
  EXPECT_EQ(boxes_->Questions().size(), 2u);
}

TEST_F(OutsidePlacesTest, TheQuestionNamesThePlacesInEnglish) {
  const fs::path file = ReceivedProject([](CProjectSettings& s) {
    s.Pop3Server = L"localhost";
    s.Pop3Port = 1;  // never reached: the answer is No
  });
  Start(L"english.xml");
  UseQuestionBoxes();
  OpenProject(file);
  const std::wstring caption = QuestionCaption(App());
  EXPECT_EQ(caption, L"Places outside the project");
  ReceiveAnswering(caption, XK_Escape, "outside_places_question_en.png");
  ASSERT_EQ(boxes_->Questions().size(), 1u);
  const std::wstring question = boxes_->Questions()[0];
  EXPECT_NE(question.find(L"Allow it for this project while it is open?"), std::wstring::npos) << WideToUtf8(question);
  EXPECT_NE(question.find(WidePath(Inbox())), std::wstring::npos);
  EXPECT_FALSE(fs::exists(Elsewhere()));
}

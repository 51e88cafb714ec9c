// The editor's text model beside Scintilla (wxStyledTextCtrl) in the same
// run: loading a 20 MB text, inserting and deleting one character in its
// middle 10,000 times, and moving the caret page by page to its end. Prints
// each operation's time as a multiple of Scintilla's (goal: at most 2) and
// the memory the loaded model takes as a multiple of the text's size in
// UTF-8 (goal: at most 3). Scintilla needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stc/stc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "editors/ExtEditor.h"
#include "editors/TextMeasurer.h"
#include "platform/Utf8.h"

using namespace vellamora;

namespace {

// 20u << 20 is 20 * 1,048,576 = 20,971,520 bytes, counted in UTF-8; the generated text runs
// slightly past it because it stops only at the end of a line.
constexpr std::size_t kTextBytes = 20u << 20;
constexpr int kEdits = 10000;
constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;

// A message-like text: lines of 20 to 120 characters, one in ten with Russian words.
const std::string& TextUtf8() {
  // Built once, on the first call. The fixed seed gives the same text in each run of the program,
  // so times from separate runs stay comparable.
  static const std::string text = [] {
    const char* latin[] = {"the", "mailing", "recipient", "offer", "price", "<b>", "</b>", "table", "value", "send"};
    const char* russian[] = {"рассылка", "получатель", "цена", "письмо", "таблица"};
    std::mt19937 random(2024);
    std::string out;
    // The spare 256 bytes cover the last line, which may start one byte short of the target: at
    // most 118 bytes before its last word, 21 for the longest word and its space, and 2 for the
    // line end, 141 in all. The string therefore never regrows.
    out.reserve(kTextBytes + 256);
    while (out.size() < kTextBytes) {
      const bool cyrillic = random() % 10 == 0;
      const std::size_t length = 20 + random() % 100;
      std::string line;
      // The length is counted in bytes, and a Cyrillic letter takes two, so a Russian line holds
      // fewer characters than a Latin one of the same size. The line ends with a whole word and
      // may overshoot its drawn length.
      while (line.size() < length) {
        // In a line not marked Cyrillic the second draw is skipped by the short circuit. Adding or
        // reordering draws changes all the text that follows.
        line += cyrillic && random() % 2 ? russian[random() % 5] : latin[random() % 10];
        line += ' ';
      }
      out += line;
      out += "\r\n";
    }
    return out;
  }();
  return text;
}

// The same text converted once and kept. The first call pays for generating and converting 20 MB,
// so it has to happen outside timed or measured code; MeasureMemory makes that call before the
// benchmarks run.
const std::wstring& TextWide() {
  static const std::wstring text = Utf8ToWide(TextUtf8());
  return text;
}

// Adds the blocks that malloc maps separately (hblkhd) to those in its arenas (uordblks). Large
// text buffers usually land in the mapped part and would be missed without it.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// ---- ours ----

struct OurEditor {
  // Declared before the editor, which is constructed from it: members are built in declaration
  // order and destroyed in reverse, so the measurer outlives the editor.
  FixedWidthMeasurer measurer{8, 16};
  ExtEditor editor{measurer};
  OurEditor() { editor.OnSize(kClientWidth, kClientHeight); }
};

// Times only SetText and the line count. The editor is built and destroyed with the clock paused,
// and each iteration starts with an empty one, so no load replaces an earlier text.
void OursLoad(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto ours = std::make_unique<OurEditor>();
    state.ResumeTiming();
    ours->editor.SetText(TextWide());
    benchmark::DoNotOptimize(ours->editor.LineCount());
    state.PauseTiming();
    ours.reset();
    state.ResumeTiming();
  }
}

void OursInsertDelete(benchmark::State& state) {
  OurEditor ours;
  ours.editor.SetText(TextWide());
  // Generated lines have at least 20 bytes, which is ten or more characters even in Russian, so
  // five characters in is still inside the middle line and clear of its line end.
  const std::int32_t middle = ours.editor.Text().LineStart(ours.editor.LineCount() / 2) + 5;
  for (auto _ : state) {
    // Each deletion removes the character just inserted, so the text and the offset stay valid for
    // the next pair. One iteration is 10,000 pairs, and the reported time is for all of them
    // together.
    for (int i = 0; i < kEdits; ++i) {
      ours.editor.InsertText(L"x", middle);
      ours.editor.ReplaceRange(middle, middle + 1, {});
    }
  }
}

void OursPageDown(benchmark::State& state) {
  OurEditor ours;
  ours.editor.SetText(TextWide());
  // Whole lines that fit the client height: a line height of 16, for example, gives 600 / 16 = 37
  // lines per step.
  const std::int32_t pageLines = kClientHeight / ours.editor.LineHeight();
  const std::int32_t last = ours.editor.LineCount() - 1;
  for (auto _ : state) {
    // Going back to the top is not timed; without it, the second iteration would find the caret at
    // the end already and measure nothing.
    state.PauseTiming();
    ours.editor.SetCaretOffset(0);
    ours.editor.UpdateCaret();
    state.ResumeTiming();
    // The last step may ask for a line beyond the end, since the line count need not be a multiple
    // of the page.
    while (ours.editor.GetCaretLine() < last) {
      ours.editor.SetCaretLine(ours.editor.GetCaretLine() + pageLines);
      ours.editor.UpdateCaret();
    }
  }
}

// ---- Scintilla ----

wxFrame* g_frame = nullptr;

// Needs g_frame, so it may be called only when a display was found. The frame is the control's
// parent; callers still destroy the control themselves so that loaded texts do not pile up across
// benchmarks.
wxStyledTextCtrl* NewScintilla() {
  auto* control = new wxStyledTextCtrl(g_frame, wxID_ANY, wxPoint(0, 0), wxSize(kClientWidth, kClientHeight));
  control->StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
  return control;
}

void ScintillaLoad(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    wxStyledTextCtrl* control = NewScintilla();
    state.ResumeTiming();
    // The raw call takes UTF-8 bytes directly, so no conversion from wide text is counted in
    // Scintilla's time.
    control->SetTextRaw(TextUtf8().c_str());
    benchmark::DoNotOptimize(control->GetLineCount());
    state.PauseTiming();
    control->Destroy();
    state.ResumeTiming();
  }
}

void ScintillaInsertDelete(benchmark::State& state) {
  wxStyledTextCtrl* control = NewScintilla();
  control->SetTextRaw(TextUtf8().c_str());
  // Scintilla positions count bytes of its UTF-8 text, not characters, so this number differs from
  // the offset used for our editor although both aim at the middle line.
  const int middle = control->PositionFromLine(control->GetLineCount() / 2) + 5;
  for (auto _ : state) {
    for (int i = 0; i < kEdits; ++i) {
      control->InsertText(middle, "x");
      control->DeleteRange(middle, 1);
    }
  }
  control->Destroy();
}

void ScintillaPageDown(benchmark::State& state) {
  wxStyledTextCtrl* control = NewScintilla();
  control->SetTextRaw(TextUtf8().c_str());
  const int last = control->GetLineCount() - 1;
  for (auto _ : state) {
    state.PauseTiming();
    // As in OursPageDown, the return to the top is kept out of the time.
    control->GotoPos(0);
    state.ResumeTiming();
    while (control->GetCurrentLine() < last) control->PageDown();
  }
  control->Destroy();
}

// ---- memory ----

struct Memory {
  // Heap growth in bytes while the loaded editor is alive. A zero for Scintilla means it was not
  // measured, and the report then leaves its line out.
  std::size_t ours = 0;
  std::size_t scintilla = 0;
};

Memory MeasureMemory(bool withScintilla) {
  Memory memory;
  // Builds both cached texts before the first reading; otherwise their own storage would be
  // counted as the editor's memory.
  TextWide();
  malloc_trim(0);
  {
    const std::size_t before = HeapInUse();
    OurEditor ours;
    ours.editor.SetText(TextWide());
    // Read while the editor is still in scope, since its destructor gives the memory back.
    memory.ours = HeapInUse() - before;
  }
  if (withScintilla) {
    const std::size_t before = HeapInUse();
    wxStyledTextCtrl* control = NewScintilla();
    control->SetTextRaw(TextUtf8().c_str());
    // Includes the control itself as well as its copy of the text.
    memory.scintilla = HeapInUse() - before;
    control->Destroy();
  }
  return memory;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(Memory memory) : memory_(memory) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Keyed by the full run name, which also carries the iteration count. A later run with the
    // same name replaces the earlier time.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %14s %14s %10s\n", "operation", "ours ms", "scintilla ms", "ratio");
    for (const char* operation : {"load", "insert_delete", "page_down"}) {
      const double ours = Time(std::string("ours/") + operation);
      const double scintilla = Time(std::string("scintilla/") + operation);
      // Time gives 0 for a benchmark that did not run, for lack of a display or because of a
      // filter; the ratio is then shown as a dash instead of dividing by zero.
      if (scintilla > 0)
        std::printf("%-14s %14.2f %14.2f %10.2f\n", operation, ours, scintilla, ours / scintilla);
      else
        std::printf("%-14s %14.2f %14s %10s\n", operation, ours, "-", "-");
    }
    const double text = static_cast<double>(TextUtf8().size());
    std::printf("\ntext: %.1f MB in UTF-8, %d lines\n", text / (1 << 20), LineCount());
    std::printf("memory of the loaded model: %.1f MB, %.2f x the text\n", memory_.ours / double(1 << 20),
                memory_.ours / text);
    if (memory_.scintilla)
      std::printf("memory of Scintilla with the text: %.1f MB, %.2f x the text\n", memory_.scintilla / double(1 << 20),
                  memory_.scintilla / text);
  }

 private:
  static int LineCount() {
    int lines = 0;
    for (char c : TextUtf8()) lines += c == '\n';
    return lines;
  }
  // Matches by prefix because the stored names have a suffix, as in "ours/load/iterations:3". No
  // operation name may therefore be the beginning of another.
  double Time(const std::string& name) const {
    // Benchmarks are reported in milliseconds.
    for (const auto& [runName, time] : times_)
      if (runName.rfind(name, 0) == 0) return time;
    return 0;
  }
  Memory memory_;
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Comes before the toolkit starts, because it removes the benchmark flags it knows from argv and
  // leaves the rest for wxWidgets.
  benchmark::Initialize(&argc, argv);
  // There is no wxIMPLEMENT_APP here to create the application object, so it is set by hand before
  // wxEntryStart.
  wxApp::SetInstance(new wxApp);
  const bool display = wxEntryStart(argc, argv) && wxTheApp && wxTheApp->CallOnInit();
  if (display) {
    g_frame = new wxFrame(nullptr, wxID_ANY, "editor benchmark", wxPoint(0, 0),
                          wxSize(kClientWidth + 40, kClientHeight + 40));
    g_frame->Show();
  } else {
    std::printf("No display: Scintilla is left out (run under xvfb-run).\n");
  }
  // Measured before any benchmark has used the heap. It also fills the text caches, which keeps
  // text generation out of the first timed load.
  const Memory memory = MeasureMemory(display);

  // A fixed iteration count stops the library from choosing its own, which could repeat these long
  // steps many times. The unit matters too: the final table prints the times as milliseconds
  // without converting.
  auto add = [](const char* name, void (*function)(benchmark::State&), int iterations) {
    benchmark::RegisterBenchmark(name, function)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  };
  add("ours/load", OursLoad, 3);
  add("ours/insert_delete", OursInsertDelete, 3);
  add("ours/page_down", OursPageDown, 3);
  if (display) {
    add("scintilla/load", ScintillaLoad, 3);
    add("scintilla/insert_delete", ScintillaInsertDelete, 3);
    add("scintilla/page_down", ScintillaPageDown, 3);
  }
  RatioReporter reporter(memory);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (display) {
    // The window goes first, while the toolkit still runs; wxEntryCleanup has to come last.
    g_frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  return 0;
}

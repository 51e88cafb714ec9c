/*
 * Lays text lines out into pages once, before printing, and draws those stored pages one at a time
 * on request. The printout first scales its device context to screen pixels, then makes a CPrinter
 * on it, which measures the page and feeds each line to a pager. Page queries and drawing read the
 * pager's result, so layout has to come first and both stages must use the same scale and font.
 * Two free functions run a printout through the print dialog or a preview window.
 */
#include "editors/ui/CPrinter.h"

#include <wx/printdlg.h>
#include <wx/prntbase.h>

#include <algorithm>

#include "editors/EditorText.h"

namespace vellamora {

// An empty face name leaves the choice to the fixed-pitch family, and a weight of 0 or less keeps
// the default; other weights are held to 100 to 900.
wxFont MakePrintFont(const PrintFont& font) {
  wxFontInfo info(font.Points());
  info.Family(wxFONTFAMILY_MODERN);
  if (!font.faceName.empty()) info.FaceName(wxString(font.faceName));
  if (font.weight > 0) info.Weight(std::clamp(font.weight, 100, 900));
  info.Italic(font.italic).Underlined(font.underline).Strikethrough(font.strikeOut);
  return wxFont(info);
}

// ---- CPrinter ----

CPrinter::CPrinter(wxDC& dc, const wxFont& font, std::wstring applicationName, int pixelsPerInch)
    : dc_(dc), font_(font), applicationName_(std::move(applicationName)), pixelsPerInch_(pixelsPerInch) {}

void CPrinter::SelectFont() { dc_.SetFont(font_); }

int CPrinter::StartDocument() {
  // The font must be selected before the metrics are read, and the pager's callback measures text
  // with it too.
  SelectFont();
  const wxFontMetrics font = dc_.GetFontMetrics();
  double scaleX = 1;
  double scaleY = 1;
  dc_.GetUserScale(&scaleX, &scaleY);
  const wxSize device = dc_.GetSize();
  PrintMetrics metrics;
  metrics.lineHeight = std::max(1, font.height + font.internalLeading);
  metrics.topMargin = pixelsPerInch_ / 2;
  metrics.leftMargin = pixelsPerInch_ / 2;
  // Device pixels become logical units: 4960 pixels at a scale of 6.25 give a width of 793.
  metrics.pageWidth = static_cast<std::int32_t>(device.x / scaleX);
  metrics.pageHeight = static_cast<std::int32_t>(device.y / scaleY);
  pager_ = std::make_unique<PrintPager>(metrics, [this](std::wstring_view text) {
    return static_cast<std::int32_t>(dc_.GetTextExtent(wxString(text.data(), text.size())).x);
  });
  documentOpen_ = true;
  return 1;
}

void CPrinter::PrintLine(const std::wstring& text) {
  // Lines that arrive before StartDocument has made the pager are dropped.
  if (pager_) pager_->PrintLine(text);
}

void CPrinter::PrintHeader(const PrintedPage& page) {
  const PrintMetrics& metrics = pager_->Metrics();
  // With a line height of 16 and a top margin of 48, the header text starts at 24 and the rule
  // lies at 40, both above the first row's margin.
  const int headerY = metrics.topMargin - (metrics.lineHeight * 3) / 2;
  const int ruleY = metrics.topMargin - metrics.lineHeight / 2;
  const int right = metrics.pageWidth - metrics.leftMargin;
  wxDCPenChanger pen(dc_, wxPen(*wxRED, std::max(1, pixelsPerInch_ / 100)));
  wxDCTextColourChanger colour(dc_, *wxBLACK);
  dc_.DrawText(wxString(applicationName_), metrics.leftMargin, headerY);
  const wxString number = wxString::Format("%d", page.number);
  dc_.DrawText(number, right - dc_.GetTextExtent(number).x, headerY);
  dc_.DrawLine(metrics.leftMargin, ruleY, right, ruleY);
}

void CPrinter::DrawPage(int number) {
  // This check also covers PrintHeader, which uses the pager without testing it.
  if (!pager_ || number < 1 || number > static_cast<int>(Pages().size())) return;
  SelectFont();
  dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const PrintedPage& page = Pages()[static_cast<std::size_t>(number - 1)];
  PrintHeader(page);
  dc_.SetTextForeground(*wxBLACK);
  for (const PrintedRow& row : page.rows) dc_.DrawText(wxString(row.text), pager_->Metrics().leftMargin, row.y);
}

// ---- EditorPrintout ----

EditorPrintout::EditorPrintout(std::vector<std::wstring> lines, const PrintFont& font, std::wstring applicationName)
    : wxPrintout(wxString(applicationName)),
      lines_(std::move(lines)),
      font_(font),
      applicationName_(std::move(applicationName)) {}

int EditorPrintout::ScaleToScreenPixels() {
  int screenX = 96;
  int screenY = 96;
  GetPPIScreen(&screenX, &screenY);
  if (screenY <= 0) screenY = 96;
  int pageWidth = 0;
  int pageHeight = 0;
  GetPageSizePixels(&pageWidth, &pageHeight);
  if (pageWidth > 0 && pageHeight > 0) {
    // One screen pixel to one logical unit on the paper, on a printer's page
    // and on a preview's smaller picture of it alike.
    MapScreenSizeToPaper();
    return screenY;
  }
  // Without a page size the scale comes from the resolutions: 600 over 96 is 6.25, so 96 logical
  // units span one printed inch.
  int printerX = 96;
  int printerY = 96;
  GetPPIPrinter(&printerX, &printerY);
  if (printerY <= 0) printerY = screenY;
  const double scale = static_cast<double>(printerY) / screenY;
  GetDC()->SetUserScale(scale, scale);
  GetDC()->SetDeviceOrigin(0, 0);
  return screenY;
}

void EditorPrintout::OnPreparePrinting() {
  wxDC* dc = GetDC();
  if (!dc) return;
  // The scale must be set before StartDocument, which divides the page size by it.
  const int pixelsPerInch = ScaleToScreenPixels();
  printer_ = std::make_unique<CPrinter>(*dc, MakePrintFont(font_), applicationName_, pixelsPerInch);
  if (!printer_->StartDocument()) return;
  for (const std::wstring& line : lines_) printer_->PrintLine(line);
  printer_->EndDocument();
}

bool EditorPrintout::HasPage(int page) {
  return printer_ && page >= 1 && page <= static_cast<int>(printer_->Pages().size());
}

void EditorPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
  // Before the pages are laid out the print dialog offers pages 1 to 1000.
  const int pages = printer_ ? std::max<int>(1, static_cast<int>(printer_->Pages().size())) : 1000;
  *minPage = 1;
  *maxPage = pages;
  *pageFrom = 1;
  *pageTo = pages;
}

bool EditorPrintout::OnPrintPage(int page) {
  if (!printer_ || !GetDC()) return false;
  // Set again for each page, so that the rows land in the units they were laid out in.
  ScaleToScreenPixels();
  printer_->DrawPage(page);
  return true;
}

bool PrintEditorText(wxWindow* parent, const EditorText& text, const PrintFont& font,
                     const std::wstring& applicationName, wxPrintDialogData* dialogData, PrintedDocument* printed) {
  wxPrintDialogData data;
  // The caller's settings are kept except for the page range, which is reset below.
  if (dialogData) data = *dialogData;
  data.SetMinPage(1);
  data.SetMaxPage(1000);
  data.SetFromPage(1);
  data.SetToPage(1000);
  data.EnablePageNumbers(true);
  wxPrinter printer(&data);
  EditorPrintout printout(LinesToPrint(text), font, applicationName);
  const bool done = printer.Print(parent, &printout, true);
  if (done && dialogData) *dialogData = printer.GetPrintDialogData();
  // Depends on whether a layout was made, not on success, so a failed print can still fill it.
  if (printed && printout.Printer()) *printed = {printout.Printer()->Metrics(), printout.Printer()->Pages()};
  return done;
}

bool PreviewEditorText(wxWindow* parent, const EditorText& text, const PrintFont& font,
                       const std::wstring& applicationName, const std::wstring& title) {
  const std::vector<std::wstring> lines = LinesToPrint(text);
  // The preview owns both printouts: the one it shows and the one its Print button prints.
  auto* preview = new wxPrintPreview(new EditorPrintout(lines, font, applicationName),
                                     new EditorPrintout(lines, font, applicationName));
  if (!preview->IsOk()) {
    // Takes both printouts with it.
    delete preview;
    return false;
  }
  auto* frame = new wxPreviewFrame(preview, parent, wxString(title), wxDefaultPosition, wxSize(800, 700));
  frame->Centre();
  // Builds the frame's canvas and controls, so it has to run before Show.
  frame->Initialize();
  frame->Show();
  return true;
}

}  // namespace vellamora

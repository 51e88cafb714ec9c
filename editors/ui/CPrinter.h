#pragma once
// Printing of plain text lines through the toolkit's print framework: CPrinter
// lays the lines out on pages (editors/PrintPager) with the printer's own
// measures and draws each page with its header; EditorPrintout hands the
// pages to wxPrinter, which shows the print dialog and applies the page
// range and copies chosen there.
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/print.h>

#include <memory>
#include <string>
#include <vector>

#include "editors/PrintFont.h"
#include "editors/PrintPager.h"

namespace vellamora {

class EditorText;

// A wx font for printing from the program's print font option.
wxFont MakePrintFont(const PrintFont& font);

class CPrinter {
 public:
  // The device context belongs to the caller (the printout during printing).
  // Lengths are in its logical units, whose inch is pixelsPerInch long.
  CPrinter(wxDC& dc, const wxFont& font, std::wstring applicationName, int pixelsPerInch);
  virtual ~CPrinter() = default;

  // Takes the page's measures: half-inch margins, the font's line height.
  int StartDocument();
  void PrintLine(const std::wstring& text);
  void EndDocument() { documentOpen_ = false; }

  const std::vector<PrintedPage>& Pages() const { return pager_->Pages(); }
  const PrintMetrics& Metrics() const { return pager_->Metrics(); }
  // Draws page number (from 1): its header, then its rows.
  void DrawPage(int number);

 protected:
  // The application's name, the page number at the right, and a red rule.
  virtual void PrintHeader(const PrintedPage& page);
  virtual void SelectFont();

  wxDC& dc_;

 private:
  wxFont font_;
  std::wstring applicationName_;
  int pixelsPerInch_;
  bool documentOpen_ = false;
  std::unique_ptr<PrintPager> pager_;
};

class EditorPrintout : public wxPrintout {
 public:
  EditorPrintout(std::vector<std::wstring> lines, const PrintFont& font, std::wstring applicationName);

  void OnPreparePrinting() override;
  bool OnPrintPage(int page) override;
  bool HasPage(int page) override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

  // The layout made for the last printing (null before it).
  const CPrinter* Printer() const { return printer_.get(); }

 private:
  // Logical units of screen pixels, so fonts and half inches keep their size on paper.
  int ScaleToScreenPixels();

  std::vector<std::wstring> lines_;
  PrintFont font_;
  std::wstring applicationName_;
  std::unique_ptr<CPrinter> printer_;
};

// What was laid out for printing.
struct PrintedDocument {
  PrintMetrics metrics;
  std::vector<PrintedPage> pages;
};

// The main window's Print command: the print dialog (pages 1 to 1000), then
// every line of the text, blank ones too, with the print font. False when
// the dialog was cancelled or printing failed; the layout goes to printed.
bool PrintEditorText(wxWindow* parent, const EditorText& text, const PrintFont& font,
                     const std::wstring& applicationName, wxPrintDialogData* dialogData = nullptr,
                     PrintedDocument* printed = nullptr);

// The main window's Print preview command: the toolkit's preview of the same
// pages the Print command prints, in a window of its own with this title,
// from which they can be printed too. False when the toolkit cannot lay out
// pages (no printing is set up).
bool PreviewEditorText(wxWindow* parent, const EditorText& text, const PrintFont& font,
                       const std::wstring& applicationName, const std::wstring& title);

}  // namespace vellamora

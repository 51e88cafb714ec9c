#pragma once
// Lays out, draws, scrolls and selects the file shown by the file viewer. A
// table of at most 400 line records covers what is on screen and a little
// around it; lines are found only around the window of the file, which moves
// when a line needed lies outside. Records hold file positions, so a window
// move never leaves a record pointing at bytes that are gone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editors/MappedFileWindow.h"
#include "editors/ViewerCanvas.h"
#include "editors/ViewerLines.h"

namespace vellamora {

struct ViewerLineRecord {
  static constexpr std::uint16_t kFirstOfWindow = 0x10;
  static constexpr std::uint16_t kFirstOfFile = 0x01;
  static constexpr std::uint16_t kLastOfWindow = 0x20;
  static constexpr std::uint16_t kLastOfFile = 0x02;
  std::int64_t start = 0;
  std::int64_t next = 0;    // start of the following line
  std::int32_t length = 0;  // bytes, without the line break
  std::uint16_t flags = 0;
};

// What a copy of the selection found.
enum class SelectionCopy { kNothing, kText, kTooBig, kReadFailed };

class CDataHandler {
 public:
  static constexpr std::int32_t kTableSize = 400;
  static constexpr std::int64_t kLargestCopy = 10485760;
  static constexpr std::int32_t kHorizontalRange = 150;
  static constexpr std::int32_t kLeftMargin = 5;
  static constexpr std::int32_t kHitSlack = 5;
  static constexpr ColorRef kTextColour = 0x000000;
  static constexpr ColorRef kBackgroundColour = 0xFFFFFF;
  static constexpr ColorRef kSelectedTextColour = 0xFFFFFF;
  static constexpr ColorRef kSelectedBackgroundColour = 0x000000;

  CDataHandler(ViewerCanvas& canvas, MappedFileWindow& window, std::unique_ptr<ViewerLines> lines);
  virtual ~CDataHandler() = default;
  CDataHandler(const CDataHandler&) = delete;
  CDataHandler& operator=(const CDataHandler&) = delete;

  virtual std::wstring TypeName() const = 0;

  // Draws the visible rows, leaving out firstColumn characters of each.
  void Draw(std::int32_t firstColumn);
  // The file position of the character at x in a row (counted from the top
  // record), with the rows scrolled firstColumn characters left; -1: none.
  std::int64_t HitTest(std::int32_t row, std::int32_t x, std::int32_t firstColumn = 0);

  // Makes sure the rows from the top on are filled (count 0: a screen).
  bool FillForward(std::int32_t count = 0);
  // Fills up to count rows (0: a screen) before the first record, or before
  // the position when the table is empty; returns the rows filled.
  std::int32_t FillBackward(std::int64_t before, std::int32_t count = 0);
  bool Home();
  bool End();
  bool PageUp();
  bool PageDown();
  bool LineUp();
  bool LineDown();
  bool ThumbTo(std::int32_t thumb);
  bool GoToPosition(std::int64_t position);
  bool UpdateScrollRanges();
  void UpdateThumb();

  void SetLineHeight(std::int32_t pixels);
  void OnSize();

  void MouseDown(std::int32_t x, std::int32_t y, std::int32_t firstColumn = 0);
  void MouseMove(std::int32_t x, std::int32_t y, std::int32_t firstColumn = 0);
  void MouseUp(std::int32_t x, std::int32_t y, std::int32_t firstColumn = 0);
  bool SelectRange(std::int64_t start, std::int64_t end);
  std::int64_t SelectionStart() const { return selectionStart_; }
  std::int64_t SelectionEnd() const { return selectionEnd_; }
  bool HasSelection() const { return selectionEnd_ != 0 && selectionEnd_ != selectionStart_; }

  // The selected bytes: in place when the selection lies in the window, else
  // read from the file into the copy buffer (at most kLargestCopy bytes).
  SelectionCopy GetSelectedBytes(const std::uint8_t** bytes, std::int64_t* length);
  // The selection as the clipboard takes it, every byte kept.
  SelectionCopy GetSelectedText(std::wstring* text);
  // Writes the selected bytes into a new file; false when nothing is
  // selected, when the target is the viewed file itself, or on any failure.
  bool SaveSelection(const std::string& path);
  void ReleaseCopyBuffer();

  ColorRef BackgroundColour() const { return kBackgroundColour; }
  std::int32_t VisibleLines() const { return visible_; }
  std::int32_t VerticalRange() const { return verticalRange_; }
  std::int32_t Thumb() const { return thumb_; }
  std::int32_t LineHeight() const { return lineHeight_; }
  // The records, in file order, and the index of the one in the top row.
  const std::vector<ViewerLineRecord>& Records() const { return records_; }
  std::int32_t Top() const { return top_; }

 protected:
  // The characters of a row's bytes as drawn, one per character unit.
  virtual void RowText(const std::uint8_t* bytes, std::int32_t count, std::wstring* text) const = 0;
  // The characters of a selection as copied.
  virtual void CopyText(const std::uint8_t* bytes, std::int64_t count, std::wstring* text) const = 0;
  virtual bool ExpandsTabs() const = 0;
  int CharSize() const { return lines_->CharSize(); }
  // The byte table of the ANSI code page: drawn, control bytes as their pictures.
  static const std::wstring& AnsiShown();
  // The same for a copy: every byte as its character, a zero byte as a picture.
  static const std::wstring& AnsiCopied();

 private:
  enum class Step { kLine, kNoLine, kFailed };
  Step LineAt(std::int64_t position, ViewerLineRecord* record);
  Step LineBefore(std::int64_t position, ViewerLineRecord* record);
  bool IsFileStart(std::int64_t position) const;
  std::int64_t FileDataStart() const { return window_.Skip(); }
  // Moves the window to hold keep and the bytes after it; drops records it no longer holds.
  bool MoveWindowForward(std::int64_t keep);
  // Moves the window back so that keep lies half a window into it.
  bool MoveWindowBack(std::int64_t keep);
  void DropRecordsOutsideWindow();
  // Appends up to count lines after the last record (from the position when
  // the table is empty); returns the lines added.
  std::int32_t ParseForward(std::int64_t from, std::int32_t count);
  // Puts up to count lines before the first record (before the position when
  // the table is empty); returns the lines added.
  std::int32_t ParseBackward(std::int64_t before, std::int32_t count);
  // Drops the records above the top row; false when there are none.
  bool CompactLines();
  void Clear();
  void EnsureScreen();
  void SetTopForEnd();
  std::int64_t LineStartOfPosition(std::int64_t position);
  std::int64_t HitPosition(std::int32_t x, std::int32_t y, std::int32_t firstColumn);

  ViewerCanvas& canvas_;
  MappedFileWindow& window_;
  std::unique_ptr<ViewerLines> lines_;
  std::vector<ViewerLineRecord> records_;
  std::int32_t top_ = 0;
  std::int32_t visible_ = 0;
  std::int32_t lineHeight_ = 1;
  std::int32_t verticalRange_ = 100;
  std::int32_t thumb_ = 0;
  std::int64_t selectionStart_ = 0;
  std::int64_t selectionEnd_ = 0;
  std::vector<std::uint8_t> copyBuffer_;
  std::wstring row_;
};

class CAsciiHandler : public CDataHandler {
 public:
  CAsciiHandler(ViewerCanvas& canvas, MappedFileWindow& window);
  std::wstring TypeName() const override { return L"ASCII"; }

 protected:
  void RowText(const std::uint8_t* bytes, std::int32_t count, std::wstring* text) const override;
  void CopyText(const std::uint8_t* bytes, std::int64_t count, std::wstring* text) const override;
  bool ExpandsTabs() const override { return true; }
};

class CUnicodeHandler : public CDataHandler {
 public:
  CUnicodeHandler(ViewerCanvas& canvas, MappedFileWindow& window);
  std::wstring TypeName() const override { return L"Unicode"; }

 protected:
  void RowText(const std::uint8_t* bytes, std::int32_t count, std::wstring* text) const override;
  void CopyText(const std::uint8_t* bytes, std::int64_t count, std::wstring* text) const override;
  bool ExpandsTabs() const override { return true; }
};

class CBinaryHandler : public CDataHandler {
 public:
  CBinaryHandler(ViewerCanvas& canvas, MappedFileWindow& window);
  std::wstring TypeName() const override { return L"Binary"; }

 protected:
  void RowText(const std::uint8_t* bytes, std::int32_t count, std::wstring* text) const override;
  void CopyText(const std::uint8_t* bytes, std::int64_t count, std::wstring* text) const override;
  bool ExpandsTabs() const override { return false; }
};

// The handler for a data type, or null for one that cannot be shown.
std::unique_ptr<CDataHandler> CreateHandler(ViewerDataType type, ViewerCanvas& canvas, MappedFileWindow& window);

}  // namespace vellamora

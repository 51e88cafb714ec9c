#pragma once
// The handle a window keeps of its grid: it creates the grid window and acts
// on the grid's state. Every operation but GetHwnd and GetRowCount finds the
// grid among the live ones first and does nothing (returning 0) once the
// window has gone or was never made.
#include <wx/font.h>
#include <wx/window.h>

#include <cstdint>
#include <string>

#include "datasource/DataGridState.h"

namespace vellamora {

class DataGridWindow;

// At most this many grids live at once.
inline constexpr std::int32_t kMaxLiveGrids = 20;

class CDataGrid {
 public:
  CDataGrid() = default;
  // Releases nothing: the grid window goes with its parent.
  virtual ~CDataGrid() = default;

  // The grid window at the rectangle (left, top, right, bottom in the parent's
  // client coordinates) with its columns (at most 1000). 1; 0 when no window
  // was made, 20 grids being live already.
  int CreateDataGrid(const GridRect& rectangle, wxWindow* parent, std::int32_t columns);
  // Mode 1: the grid takes its percentages of the rectangle's size; any
  // other mode: left, top, right, bottom are x, y, width and height.
  void MoveGrid(const GridRect& rectangle, std::int32_t mode);
  void FitToParent();
  void Refresh();

  // The grid window while it lives; null before CreateDataGrid and once it has gone.
  wxWindow* GetHwnd() const;
  std::int32_t GetRowCount() const { return rowCount_; }
  std::int32_t GetStoredRowCount() const;

  int SetColumn(std::int32_t index, const std::wstring& title, std::int32_t width, std::uint32_t alignment);
  int AddRow(const std::wstring& text, std::uint32_t format);
  int DeleteRow(std::int32_t index);
  void ClearRows();
  // 0 for a cell out of range or a null text.
  int SetCellText(std::int32_t row, std::int32_t column, const wchar_t* text, std::uint32_t format, std::uint8_t lock);
  // The buffer first becomes empty; the text is cut to length - 1 characters.
  int GetCellText(std::int32_t row, std::int32_t column, wchar_t* buffer, std::int32_t length) const;
  int SetCellInfo(const DataGridCellInfo& info);
  void GetCellInfo(DataGridCellInfo& info) const;
  void SetRowColor(std::int32_t row, std::uint32_t colour);
  void SelectCell(std::int32_t row, std::int32_t column);
  void EnsureCurrentVisible(std::int32_t row, std::int32_t column);
  std::int32_t GetCurrentRow() const;
  std::int32_t GetCurrentColumn() const;
  std::int32_t GetActiveColumn() const;

  void SetHeaderButtons(int flag);
  void SetEditable(int flag);
  void SetColumnResizing(int flag);
  void SetGridLines(int flag);
  void SetCompareFunction(DataGridCompareFunc compare);
  // The new header font; an invalid font without a grid.
  wxFont SetHeaderFont(const GridFont& font);
  void SetCellFont(const GridFont& font);
  void GetHeaderFont(GridFont& font) const;
  void GetCellFont(GridFont& font) const;
  void SetHeaderTextColor(std::uint32_t colour);
  void SetCellTextColor(std::uint32_t colour);
  std::uint32_t GetHeaderTextColor() const;
  std::uint32_t GetCellTextColor() const;

  // Stores a cell being edited, as the next press in the grid would: the
  // owner calls it before it reads the cells, so the last edit is kept.
  void CommitEdit();

  // The live grid window of this handle; null when it has gone.
  DataGridWindow* Window() const;

 private:
  wxWindow* parent_ = nullptr;
  std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::int32_t rowCount_ = 0;
  // Which live grid is this handle's: a window's address can come back for another.
  std::uint64_t serial_ = 0;
};

}  // namespace vellamora

#pragma once
// What a line is for each kind of data the file viewer shows: text lines end
// at CR LF, LF or a lone CR and are cut at 2048 bytes; binary lines are runs
// of 80 bytes. Lines are found forward and backward from an address in the
// viewer's window; a line that may go on past the window asks for a move.
#include <cstdint>
#include <memory>

#include "editors/MappedFileWindow.h"
#include "editors/ViewerDataType.h"

namespace vellamora {

enum class LineScan { kLine, kNoLine, kMoveNeeded };

struct ViewerLine {
  const std::uint8_t* start = nullptr;
  const std::uint8_t* next = nullptr;  // start of the following line
  std::int32_t length = 0;             // bytes, without the line break
};

class ViewerLines {
 public:
  static constexpr std::int32_t kLongestLine = 2048;
  static constexpr std::int32_t kBinaryLine = 80;

  explicit ViewerLines(const MappedFileWindow& window) : window_(window) {}
  virtual ~ViewerLines() = default;

  virtual LineScan NextLine(const std::uint8_t* p, ViewerLine* line) const = 0;
  // p is the start of the line after the one wanted.
  virtual LineScan PrevLine(const std::uint8_t* p, ViewerLine* line) const = 0;
  virtual const std::uint8_t* LineStartOf(const std::uint8_t* address) const = 0;
  // Bytes per character: 1, 2 or 1.
  virtual int CharSize() const = 0;

  static std::unique_ptr<ViewerLines> For(ViewerDataType type, const MappedFileWindow& window);

 protected:
  const MappedFileWindow& window_;
};

}  // namespace vellamora

#pragma once
// The one failure type of the data-source layer: the words that tell the user
// why a database, a workbook or a page could not be read. Thrown only inside
// the layer where a reader cannot go on; what leaves the layer is a result
// value or this text.
#include <stdexcept>
#include <string>

namespace vellamora {

class DataSourceError : public std::runtime_error {
 public:
  explicit DataSourceError(std::wstring message, const std::string& summary = "data source error")
      : std::runtime_error(summary), message_(std::move(message)) {}
  const std::wstring& Message() const { return message_; }

 private:
  std::wstring message_;
};

}  // namespace vellamora

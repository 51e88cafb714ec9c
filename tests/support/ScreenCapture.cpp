#include "support/ScreenCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vellamora::test {

std::filesystem::path SaveScreenArea(const std::string& name, int x, int y, int width, int height) {
  const auto folder = std::filesystem::path(VELLAMORA_BINARY_DIR) / "test-artifacts";
  std::filesystem::create_directories(folder);
  const auto file = folder / name;
  std::filesystem::remove(file);
  const std::string command = "import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) +
                              "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage '" + file.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return file;
}

}  // namespace vellamora::test

#include "support/ScreenCapture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>
#include <vector>

#include "support/ChildProcess.h"

// Last: the X headers define short macros (None, Status, Bool) the others must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vellamora::test {

std::filesystem::path SaveScreenArea(const std::string& name, int x, int y, int width, int height) {
  const auto folder = std::filesystem::path(VELLAMORA_BINARY_DIR) / "test-artifacts";
  std::filesystem::create_directories(folder);
  const auto file = folder / name;
  std::filesystem::remove(file);
  // Bounded: a display that stops answering fails the picture, not the run.
  const std::vector<std::string> command = {
      "import",
      "-window",
      "root",
      "-crop",
      std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y),
      "+repage",
      file.string()};
  const ProcessResult taken = RunProcess(command, 60000);
  EXPECT_EQ(taken.exitCode, 0) << "import of " << name << ": " << taken.output;
  return file;
}

namespace {

// The X library, loaded at run time as the keyboard loads it: the window
// toolkit depends on it already, and the core tests link none of it.
struct XLibrary {
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  Window (*rootWindow)(Display*) = nullptr;
  XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;

  bool Loaded() {
    auto get = [this](const char* name, auto& function) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      return function != nullptr;
    };
    return library && get("XOpenDisplay", openDisplay) && get("XCloseDisplay", closeDisplay) &&
           get("XDefaultRootWindow", rootWindow) && get("XGetImage", getImage);
  }
};

// The byte of a colour channel in a pixel, from the channel's mask.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long top = mask >> shift;
  return static_cast<unsigned char>(value * 255 / top);
}

}  // namespace

RgbPicture ReadScreenArea(int x, int y, int width, int height) {
  static XLibrary x11;
  static const bool loaded = x11.Loaded();
  RgbPicture picture;
  if (!loaded || width <= 0 || height <= 0) return picture;
  Display* display = x11.openDisplay(nullptr);
  if (!display) return picture;
  XImage* image = x11.getImage(display, x11.rootWindow(display), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image) {
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    unsigned char* out = picture.rgb.data();
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long pixel = XGetPixel(image, column, row);
        *out++ = Channel(pixel, image->red_mask);
        *out++ = Channel(pixel, image->green_mask);
        *out++ = Channel(pixel, image->blue_mask);
      }
    }
    XDestroyImage(image);
  }
  x11.closeDisplay(display);
  return picture;
}

}  // namespace vellamora::test

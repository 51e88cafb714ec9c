/*
 * Passes trace text to one process-wide sink, with a mutex around each access to it. The first
 * access, whichever function makes it, decides from the environment whether a file sink exists.
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace vellamora {
namespace {

std::mutex& SinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Callers must hold SinkMutex, as the returned reference is shared. Neither object is ever
// deleted, so tracing still works while static objects are destroyed at exit.
DebugOutputSink& InstalledSink() {
  static auto* sink = new DebugOutputSink([] {
    DebugOutputSink fromEnvironment;
    if (const char* path = std::getenv("VELLAMORA_DEBUG_OUTPUT"); path && *path) {
      std::string file = path;
      fromEnvironment = [file](std::string_view text) {
        if (std::FILE* out = std::fopen(file.c_str(), "ab")) {
          std::fwrite(text.data(), 1, text.size(), out);
          std::fclose(out);
        }
      };
    }
    return fromEnvironment;
  }());
  return *sink;
}

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard lock(SinkMutex());
  InstalledSink() = std::move(sink);
}

bool IsDebugOutputOn() {
  std::lock_guard lock(SinkMutex());
  return static_cast<bool>(InstalledSink());
}

// The sink runs with the lock held, so it must not call back into this channel.
void WriteDebugOutput(std::string_view text) {
  std::lock_guard lock(SinkMutex());
  if (auto& sink = InstalledSink()) sink(text);
}

}  // namespace vellamora

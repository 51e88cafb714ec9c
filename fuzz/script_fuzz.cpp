// A script of the rule language: compiled and run, with the run stopped
// after a short time as the Stop button would stop it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "FormulaState.h"
#include "FuzzHome.h"
#include "formula/FormulaVariableTable.h"
#include "rules/ScriptLibrary.h"

namespace {

// Sets the stop flag once the run has lasted too long.
class StopAfter {
 public:
  explicit StopAfter(std::chrono::milliseconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) stop.store(1);
        }) {}
  ~StopAfter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }
  std::atomic<std::int32_t> stop{0};

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  fuzz::Home();
  fuzz::FreshFormulaState();
  const std::string text(fuzz::Bytes(data, size));
  ScriptLibrary& library = GetScriptLibrary();
  if (CompileScript(library, text.c_str(), text.size()) == 1) {
    StopAfter watchdog(std::chrono::milliseconds(200));
    RunScript(library, &watchdog.stop);
  }
  GetFormulaVariableTable().Clear();
  return 0;
}

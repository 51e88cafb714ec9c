#include "platform/IconvHandle.h"

#include <map>
#include <utility>

namespace vellamora {

namespace {

// Opening a conversion loads its module and closing the last one unloads it
// again, which costs more than most conversions: each thread keeps one idle
// handle per pair of names for the next use.
class IdleHandles {
 public:
  ~IdleHandles() {
    for (auto& [names, handle] : idle_) iconv_close(handle);
  }

  iconv_t Take(const std::string& target, const std::string& source) {
    const auto found = idle_.find({target, source});
    if (found == idle_.end()) return iconv_open(target.c_str(), source.c_str());
    const iconv_t handle = found->second;
    idle_.erase(found);
    return handle;
  }

  void Give(const std::string& target, const std::string& source, iconv_t handle) {
    // Back to the initial shift state, as a fresh handle would be.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    if (idle_.size() >= kMostIdle || !idle_.emplace(std::make_pair(target, source), handle).second) iconv_close(handle);
  }

 private:
  static constexpr std::size_t kMostIdle = 32;
  std::map<std::pair<std::string, std::string>, iconv_t> idle_;
};

IdleHandles& ThisThreadsHandles() {
  thread_local IdleHandles handles;
  return handles;
}

}  // namespace

IconvHandle::IconvHandle(const std::string& target, const std::string& source)
    : target_(target), source_(source), handle_(ThisThreadsHandles().Take(target, source)) {}

IconvHandle::~IconvHandle() {
  if (IsOpen()) ThisThreadsHandles().Give(target_, source_, handle_);
}

}  // namespace vellamora

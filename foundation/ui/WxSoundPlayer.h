#pragma once
// Sound files played through wx.
#include "foundation/SoundPlayer.h"

namespace vellamora {

class WxSoundPlayer : public SoundPlayer {
 public:
  bool PlayFile(const std::filesystem::path& file) override;
};

}  // namespace vellamora

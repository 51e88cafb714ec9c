#pragma once
// Playing a sound file; the interface installs the real player.
#include <filesystem>

namespace vellamora {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Plays the file to its end; false when it cannot be played.
  virtual bool PlayFile(const std::filesystem::path& file) = 0;
};

// Not owned; null removes the player (every sound then fails).
void InstallSoundPlayer(SoundPlayer* player);
SoundPlayer* GetSoundPlayer();

}  // namespace vellamora

// True when the path is given, names an existing file and the sound played.
bool PlaySoundFile(const wchar_t* path);

/*
 * Keeps the installed player in an atomic pointer and plays files through it.
 */
#include "foundation/SoundPlayer.h"

#include <atomic>

#include "foundation/Files.h"

namespace vellamora {
namespace {
std::atomic<SoundPlayer*> g_soundPlayer{nullptr};
}  // namespace

void InstallSoundPlayer(SoundPlayer* player) { g_soundPlayer.store(player); }
SoundPlayer* GetSoundPlayer() { return g_soundPlayer.load(); }

}  // namespace vellamora

bool PlaySoundFile(const wchar_t* path) {
  if (!path || !*path || !FileExistsW(path)) return false;
  // Read once into a local, so the null test and the call see the same pointer.
  vellamora::SoundPlayer* player = vellamora::GetSoundPlayer();
  return player && player->PlayFile(vellamora::OsPathFromWide(path));
}

#include "foundation/ui/WxSoundPlayer.h"

#include <wx/log.h>
#include <wx/sound.h>

namespace vellamora {

bool WxSoundPlayer::PlayFile(const std::filesystem::path& file) {
  // A sound that cannot be played is the caller's result, not a box for the user.
  wxLogNull quiet;
  wxSound sound;
  if (!sound.Create(wxString::FromUTF8(file.c_str()))) return false;
  return sound.Play(wxSOUND_SYNC);
}

}  // namespace vellamora

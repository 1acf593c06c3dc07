#include "app/pending/mci.h"

namespace fw::pending {

MciPlayer* CdPlayer() { return nullptr; }
uint32_t CdTrackStartMs(int) { return 0; }
std::unique_ptr<MciPlayer> CreateMidiPlayer(const std::string&) { return nullptr; }

}  // namespace fw::pending

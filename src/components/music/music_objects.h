#pragma once

// The music engine as objects ("MusicEngine.dll"): the engine object and the player, created by
// class id, over the composer of music_engine.h. The library holds the composer's styles in their
// two groupings. Every song lies on this machine, so nothing is downloaded or acquired: those calls
// answer kMusicDownloadUnavailable. The library mode chooses which styles the lists show (2 every
// style, 3 those on this machine, which are all of them, 4 those still to acquire, which are none);
// the content kind chooses the versions a song offers (1 every arranged version, 2 the rhythm alone,
// for a bed under sound effects).

#include "common/interfaces/music_engine.h"
#include "platform/object/module.h"

namespace fw::music {

inline constexpr int kAllStyles = 2, kStylesOnMachine = 3, kStylesToAcquire = 4;
inline constexpr int kContentMusic = 1, kContentRhythm = 2;
// The name of the medium that holds every song.
inline constexpr const char* kLibraryMediumName = "Framewell music library";

const ModuleRecord& MusicEngineModule();

}  // namespace fw::music

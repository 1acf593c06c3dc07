#pragma once

// The import of a disc's last session: its folders and files become part of a data track's
// tree, the files as links to the data already on the medium, so that the next session lists old
// and new files together. The file system is read through the file-system library's reader, its
// sectors taken from the disc track's stream whatever the track's raw sector size.

#include <cstdint>
#include <string>

#include "disc/access/disc_interfaces.h"
#include "disc/content/data_track.h"

namespace fw::disc::content {

// The byte offset of the user data in a raw sector of `mode`: 4 behind a header, 8 behind a
// subheader, 12 behind both.
int32_t UserDataOffset(LONG mode);

// Imports the file system of `track`, a track of `disc`, into the data track's root; the
// import is appended to the data track's imports. Raises on a read failure; what was imported
// until then stays.
void ImportSession(TDataTrack& data, IDisc* disc, IDiscTrack* track);

// Whether `track` carries a file system the reader knows, and the number of the import whose
// volume tag matches its volume (-1 for none).
bool ProbeSession(TDataTrack& data, IDiscTrack* track, int32_t* number);

}  // namespace fw::disc::content

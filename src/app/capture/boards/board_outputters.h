#pragma once

#include <string>

#include "app/capture/outputter.h"
#include "app/model/clip_list.h"
#include "platform/object/guid.h"

namespace fw {

// The outputter of the box or card that an engine capturer of this device class captures from, made
// for the output manager's list; null for a device that plays nothing out.
Outputter* CreateBoardOutputter(const GUID& capturer_class);

// The compression a box that plays DV and Motion-JPEG gets a movie in: "PICVIDEO MJPEG" when the
// list has more of its scene time in it than in DV, else "DV" (also without a list).
std::string ChooseDvOrMjpegCompression(const ClipList* clips);

}  // namespace fw

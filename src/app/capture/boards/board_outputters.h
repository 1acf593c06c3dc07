#pragma once

#include <string>

#include "app/capture/outputter.h"
#include "app/model/clip_list.h"
#include "platform/graph/interfaces.h"
#include "platform/object/guid.h"

namespace fw {

// The outputter of the box or card that an engine capturer of this device class captures from, made
// for the output manager's list; null for a device that plays nothing out.
Outputter* CreateBoardOutputter(const GUID& capturer_class);

// The compression a box that plays DV and Motion-JPEG gets a movie in: "PICVIDEO MJPEG" when the
// list has more of its scene time in it than in DV, else "DV" (also without a list).
std::string ChooseDvOrMjpegCompression(const ClipList* clips);

class EFilter;
class GraphController;

// Loading a card's or box's movie: the video list's length becomes the controller's play length (a
// different audio length is traced under `name` when `trace_mismatch`); each list has its times
// prepared and is traced, with its details when `details`, and is loaded into its stream where one is
// given.
void PrepareMovieLists(const char* name, GraphController& controller, ClipList& video, ClipList& audio,
                       bool trace_mismatch, bool details, EFilter* video_stream = nullptr,
                       EFilter* audio_stream = nullptr);

}  // namespace fw

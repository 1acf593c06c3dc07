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

class DeviceLookup;
class EFilter;
class EGraphBuilder;
class GraphController;

// Adds the device that a search of `lookup` selected (`found`) to `graph` under `name`, held by
// `device`. A device not found traces `missing` (when given), one that cannot be bound `unbound`.
bool AttachFoundDevice(const DeviceLookup& lookup, bool found, EGraphBuilder& graph, EFilter& device,
                       const char* name, const char* missing, const char* unbound);

// Loading a card's or box's movie: the video list's length becomes the controller's play length (a
// different audio length is traced under `name` when `trace_mismatch`); each list has its times
// prepared and is traced, with its details when `details`, and is loaded into its stream where one is
// given.
void PrepareMovieLists(const char* name, GraphController& controller, ClipList& video, ClipList& audio,
                       bool trace_mismatch, bool details, EFilter* video_stream = nullptr,
                       EFilter* audio_stream = nullptr);

}  // namespace fw

#pragma once

#include "platform/ui/dataobject.h"

namespace fw {

class ClipList;

// Where the clips of a drag come from; the movie views keep these values in their own enums.
enum DragSource { kDragNothing = 0, kDragLibrary = 1, kDragMovie = 2 };

// Reads the clip list that a drag carries, from an album or from the movie, into `clips` (emptied
// first), with its times brought up to date. Answers kDragNothing when the drag carries neither or
// its data is damaged: damaged data refuses the drag instead of inserting half a list. `reader`
// names the caller in the trace.
DragSource ReadDraggedClipList(COleDataObject& data, ClipList& clips, const char* reader);

}  // namespace fw

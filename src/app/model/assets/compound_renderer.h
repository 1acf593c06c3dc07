#pragma once

#include "app/foundation/timecode.h"

namespace fw {

class ClipList;
class MovieFormat;
class RefObject;

// What a compound asset asks of the renderer it is handed, the segment maker's file maker. The file
// maker lies with the movie output above the model and installs these operations when the program's
// code is loaded. While none is installed, and for an object that is no file maker, nothing starts,
// nothing runs and the position is 0.
class CompoundRenderer {
public:
    virtual ~CompoundRenderer() = default;
    // Takes `format` (its name is the output path) and a copy of `clips`.
    virtual bool Initialize(RefObject& renderer, const MovieFormat& format, ClipList& clips) = 0;
    virtual bool Start(RefObject& renderer) = 0;
    virtual void Stop(RefObject& renderer) = 0;
    virtual bool IsRunning(RefObject& renderer) = 0;
    // Whether the renderer stopped on an error: its file is not whole.
    virtual bool HasFailed(RefObject& renderer) = 0;
    // Frames written; negative once the renderer has stopped.
    virtual Timecode Position(RefObject& renderer) = 0;
};

// The file maker installs its operations; null takes them back. The object stays the caller's.
// Answers the operations installed before.
CompoundRenderer* SetCompoundRenderer(CompoundRenderer* renderer);

}  // namespace fw

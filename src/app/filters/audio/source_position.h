#pragma once

// The seeking of one push-source pin: a start, a stop, the next time to deliver and a rate. A change
// of position flushes the stream, stops its thread, moves the range and restarts delivery from the new
// start, so that the next sample's stream time is 0 (at rate 1). Every call takes the owning filter's
// position lock. Used by the audio source and the still-image source.

#include "platform/graph/source.h"
#include "platform/graph/source_position.h"

namespace fw {

class ASourcePosition : public SourcePosition {
public:
    // `lock` is the owning filter's position lock; it must outlive this object.
    ASourcePosition(const char* name, CSourceStream* stream, CCritSec* lock);

    // Flushes downstream, stops the thread, sets start, stop and current, ends the flush and
    // restarts the thread. S_OK.
    HRESULT ChangePositions(REFERENCE_TIME start, REFERENCE_TIME stop) override;

    void SetStop(REFERENCE_TIME stop) { SetStopTime(stop); }

private:
    CSourceStream* _stream;
};

}  // namespace fw

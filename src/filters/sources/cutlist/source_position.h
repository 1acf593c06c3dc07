#pragma once

// The seeking object of one cut-list stream, handed out by its pin for IMediaSeeking and
// IMediaPosition. It holds the stream's play range on the output timeline (start, stop) and the
// position the worker fetches from next, turns a seek into flush, stop, reposition and restart, and
// maps timeline times to the stream times written on the samples. Values are 100-ns units whatever
// time format a caller sets. Its count goes to the filter, so it lives as long as its stream.
// The filter lock is held by a seek, the change included, and by the IMediaPosition getters; the
// worker reads and moves the positions without it.

#include "platform/graph/source_position.h"

namespace fw::cutlist {

class CutlistStream;

class ASourcePosition : public SourcePosition {
public:
    // `lock` is the filter lock.
    ASourcePosition(IUnknown* owner, CCritSec* lock, CutlistStream* stream);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Flushes downstream, stops the worker, repositions the readers and restarts the worker.
    HRESULT ChangePositions(LONGLONG start, LONGLONG stop) override;

    void SetStopFromStart(LONGLONG length) { SetStopTime(Start() + length); }

private:
    CutlistStream* _stream;  // not counted: it owns this object
};

}  // namespace fw::cutlist

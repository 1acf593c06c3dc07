#include "filters/sources/cutlist/source_position.h"

#include "filters/sources/cutlist/cutlist_stream.h"

namespace fw::cutlist {

ASourcePosition::ASourcePosition(IUnknown* owner, CCritSec* lock, CutlistStream* stream)
    : SourcePosition("ASourcePosition", owner, lock, Locking::kSeekAndSeconds), _stream(stream) {}

HRESULT ASourcePosition::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return SourcePosition::NonDelegatingQueryInterface(iid, object);
}

HRESULT ASourcePosition::ChangePositions(LONGLONG start, LONGLONG stop) {
    // The flush releases a worker blocked in a delivery, so that it can hear the stop.
    _stream->DeliverBeginFlush();
    _stream->ClearDropping();
    _stream->Stop();
    MoveTo(start, stop);
    _stream->SeekTo(start);
    _stream->DeliverEndFlush();
    _stream->AnnounceNewStart(start);
    _stream->Pause();
    return S_OK;
}

}  // namespace fw::cutlist

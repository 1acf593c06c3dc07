/*
 * Moves a push source to a new range, with downstream flushed and the stream's thread halted
 * around the move.
 */
#include "app/filters/audio/source_position.h"

#include "common/graph/check_hresult.h"

namespace fw {

ASourcePosition::ASourcePosition(const char* name, CSourceStream* stream, CCritSec* lock)
    : SourcePosition(name, nullptr, lock, Locking::kEveryCall), _stream(stream) {}

HRESULT ASourcePosition::ChangePositions(REFERENCE_TIME start, REFERENCE_TIME stop) {
    const bool connected = _stream != nullptr && _stream->IsConnected();
    if (connected)
        CheckHResult(_stream->DeliverBeginFlush(), "ASourcePosition::DeliverBeginFlush");
    // The range moves only after the thread has stopped, so no sample is built from an old start
    // and a new stop.
    if (_stream != nullptr && _stream->ThreadExists())
        _stream->Stop();
    MoveTo(start, stop);
    if (connected)
        CheckHResult(_stream->DeliverEndFlush(), "ASourcePosition::DeliverEndFlush");
    else if (_stream != nullptr)
        _stream->DeliverEndFlush();
    if (_stream != nullptr && _stream->ThreadExists())
        _stream->Pause();
    return S_OK;
}

}  // namespace fw

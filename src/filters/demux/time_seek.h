#pragma once

// Finding the frame of a stream at a time: a direct computation for a bare audio stream, a
// bracketing search for a bare video stream, and a bracketing search by packet time stamps for a
// program stream. Each ends with the stream's frame parser finding the frame from a position shortly
// before the target, and with the demultiplexer's source standing at that frame.

#include <cstdint>

#include "filters/demux/elementary_stream.h"
#include "filters/demux/system_parser.h"

namespace fw::demux {

// What the seek strategies need of the demultiplexer beyond StreamOwner.
class SeekHost : public StreamOwner {
public:
    virtual IStream* Source() = 0;
    // The program-stream parser of the demultiplexer (its own system parser).
    virtual CMPEGSystemParser* SystemParser() = 0;
    // The size found when the source was opened, and the update of a growing source.
    virtual uint64_t SourceSize() = 0;
    virtual void SetSourceSize(uint64_t size) = 0;
    // Whether the start offset moved since it was last asked; clears the flag.
    virtual bool TakeStartMoved() = 0;
};

// Each writes the frame found into `out` and leaves the source at it; E_INVALIDARG for a target
// outside the container's time span, E_FAIL when no frame was found.
HRESULT SeekAudioElementary(SeekHost& host, CElementaryStream& stream, int64_t target, FrameState* out);
HRESULT SeekVideoElementary(SeekHost& host, CElementaryStream& stream, int64_t target, FrameState* out);
HRESULT SeekProgramStream(SeekHost& host, CElementaryStream& stream, int64_t target, FrameState* out);

}  // namespace fw::demux

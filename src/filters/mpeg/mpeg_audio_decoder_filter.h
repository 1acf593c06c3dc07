#pragma once

// The MPEG audio layer I-III decoder filter: gathers each input sample's bytes in a ring, feeds
// the decoding core from it in fixed slices and delivers every decoded frame as one sample of
// 16-bit stereo PCM, stamped from the count of samples delivered since the stream started. The
// same filter serves as the system's MP3 decoder.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "filters/mpeg/mpeg_audio_core.h"
#include "platform/graph/graph.h"

namespace fw::mpeg {

HRESULT CreateMpegAudioDecoderFilter(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateStockMp3Decoder(IUnknown* outer, REFIID iid, void** object);

// The module record ("MpegAudioDecoderFilter.ax"); linking it in registers the system's MP3
// decoder with the mapper.
const ModuleRecord& MpegAudioDecoderModule();
HRESULT RegisterMpegAudioDecoder();
HRESULT UnregisterMpegAudioDecoder();

// A second face of the filter with no behaviour of its own: both calls answer S_OK.
struct IMpegAudioDecoderHooks : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{595F8A94-43D6-4351-95FF-70F2A915186C}");
    virtual HRESULT Notify(LONG what, LONG value, void* data) = 0;
    virtual HRESULT Query(LONG what, LONG* value, void* data) = 0;
};

// A byte ring with one reader. Writing waits in 10 ms steps while the ring has no room for the
// bytes, until Abort; the ring is never completely full, so equal positions mean empty.
class ByteRing {
public:
    explicit ByteRing(size_t size) : _bytes(size) {}
    size_t Buffered() const;
    size_t Free() const;  // more than the bytes a write may bring
    // False when aborted before there was room.
    bool Write(const uint8_t* data, size_t length);
    // Up to `length` bytes; fewer when fewer are buffered.
    size_t Read(uint8_t* data, size_t length);
    void Abort();
    void Reset();

private:
    size_t BufferedLocked() const { return (_write + _bytes.size() - _read) % _bytes.size(); }

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<uint8_t> _bytes;
    size_t _write = 0;
    size_t _read = 0;
    bool _aborted = false;
};

class MpegAudioDecoderFilter : public CTransformFilter, public IMpegAudioDecoderHooks {
public:
    static constexpr size_t kRingBytes = 64000;
    static constexpr size_t kSliceBytes = 1792;
    static constexpr size_t kPcmBytes = 73728;
    static constexpr LONG kOutputBufferBytes = 192000;

    MpegAudioDecoderFilter(IUnknown* outer, REFCLSID clsid);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT Notify(LONG, LONG, void*) override { return S_OK; }
    HRESULT Query(LONG, LONG*, void*) override { return S_OK; }

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT NewOutputType(const CMediaType* in, CMediaType* out) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

private:
    // Decodes while the ring holds a slice; with `drain`, also what is left at the end.
    HRESULT DecodeLoop(IMediaSample* input, bool drain);
    HRESULT DeliverFrame(IMediaSample* input, size_t bytes);
    void ResetStream();

    double _rate = 48000.0;
    bool _stock;  // serving as the system's MP3 decoder, which also takes MP3-tagged input
    ByteRing _ring{kRingBytes};
    MpegAudioDecodingCore _core;
    std::vector<uint8_t> _pcm = std::vector<uint8_t>(kPcmBytes);
    std::vector<uint8_t> _slice = std::vector<uint8_t>(kSliceBytes);
    REFERENCE_TIME _base_time = 0;
    int64_t _frames_out = 0;
    bool _base_pending = true;
    // The anchoring sample's media time less its time, when it had one: an output frame's media
    // times follow its times, as the frames decoded from one input sample are not all of it.
    REFERENCE_TIME _media_offset = 0;
    bool _media_timed = false;
    bool _discontinuity = false;
};

}  // namespace fw::mpeg

#pragma once

// The MPEG-1/2 video decoder filter: cuts the incoming elementary stream into coded pictures,
// decodes each through the video decoder object, keeps the output on a regular frame grid while
// absorbing the drift of the input times, follows new sequence headers by reconnecting its output
// while running, drops B pictures when the renderer is late, and converts the decoder's YUY2 into
// the negotiated format through the colour converter. Callers without a graph decode through
// ISequenceDec.

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "common/codec/dyn_transform.h"
#include "common/codec/media_types.h"
#include "common/codec/params.h"
#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/video_decoder.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"

namespace fw::mpeg {

HRESULT CreateVideoDecoderFilter(IUnknown* outer, REFIID iid, void** object);

// Parameter ids of the decoder.
enum VideoDecoderParam : LONG {
    kParamBottomUp = 0,
    kParamQuality = 1,
    kParamFourcc = 2,
    kParamBitCount = 3,
    kParamOutFormat = 4,
    kParamOutVariant = 5,
    kParamWidth = 6,
    kParamHeight = 7,
    kParamStride = 8,
    kParamInterlaceMode = 11,
    kParamWholePictures = 13,
    kParamInvertRgb = 15,
    kParamSizeMode = 18,
    kParamKeepFieldOrder = 203,
};

inline constexpr int kQualityGood = 40;
inline constexpr int kQualityBest = 63;

class CMPEGDecompressor : public CDynTransformFilter,
                          public ISpecifyPropertyPages,
                          public tlvnVSeqDec::ISequenceDec,
                          public IKALTimeCalcImpl,
                          public CPersistStream {
public:
    CMPEGDecompressor(IUnknown* outer, HRESULT* hr);
    ~CMPEGDecompressor() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT GetClassID(CLSID* clsid) override { return CDynTransformFilter::GetClassID(clsid); }

    // IGetSetParam; sets take the settings lock.
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    // ISequenceDec.
    HRESULT SetFrameBase(LONG, LONG, LONG frame) override;
    HRESULT OpenDirect(const BYTE* header, LONG length, LONG first_frame, LONG width, LONG height, LONG format,
                       LONG variant, LONG stride) override;
    HRESULT DecodeDirect(const BYTE* data, LONG length, BYTE* buffer, LONG* frame) override;
    HRESULT CloseDirect() override;

    HRESULT GetPages(CAUUID* pages) override;

    // The transform filter.
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT AlterQuality(Quality quality) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    long GetBufferCount() override { return 8; }

    // Persistence: bottom-up (1 byte), quality (4), field order (1), reserved (4).
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 26; }

    // For tests and the page.
    int SkipCount() const { return _skip_count; }

private:
    struct TimeRecord {
        int64_t position;
        REFERENCE_TIME start;
        uint32_t length;
    };
    // The output description: what each picture is written as.
    struct Output {
        int32_t width = 0;
        int32_t height = 0;  // signed as in the output type
        int32_t stride = 0;
        int32_t format = 7;
        int32_t variant = 1;
    };

    bool IsStreaming() const { return _streaming; }
    bool IsPaused() const { return m_State == State_Paused; }
    HRESULT OutputFormatChanged();
    HRESULT UpdateOutputFormat();
    // The connected output type holds pictures of the stream's current size.
    bool OutputFitsPictures();
    int InterlaceModeOf(DWORD flags, REFERENCE_TIME frame_time) const;
    bool DirectCase(const BYTE* destination) const;
    void ResetStreaming();
    void ResetInterpolation();
    HRESULT ResetDecoder(const VIDEOINFOHEADER2* format, const uint8_t* header, uint32_t length);

    // The input buffer.
    HRESULT Append(const uint8_t* data, size_t length);
    void Consume(size_t count);
    void ClearBuffer();
    size_t Buffered() const { return _fill - _read; }
    const uint8_t* BufferedData() const { return _buffer.data() + _read; }
    // The next complete unit at the read position, or null.
    const uint8_t* NextUnit(size_t* length, bool final_flag);

    void ProcessBuffered(bool final_flag, bool clearing);
    void ApplyTimeQueue(int64_t unit_position);
    void AnchorTime(REFERENCE_TIME time);
    HRESULT DeliverPicture(const uint8_t* unit, size_t length, bool preroll);
    HRESULT DecodeUnit(const uint8_t* data, size_t length, BYTE* destination, LONG* index);
    bool SequenceChanges(const uint8_t* unit, size_t length, VIDEOINFOHEADER2* format) const;
    REFERENCE_TIME GridTimeOfNext();
    REFERENCE_TIME FrameTime(int64_t frame);
    HRESULT DecodeBufferedUnit(BYTE* buffer, bool final_flag, LONG* index);

    CCritSec _settings_lock;  // SetParam and EndOfStream
    ComPtr<IDecoder> _decoder;

    bool _bottom_up = false;
    int _quality = kQualityGood;
    bool _stride_fixed = false;
    int _interlace_mode = 0;
    bool _whole_pictures = false;
    bool _invert_rgb = false;
    int _size_mode = kFullSize;
    bool _keep_field_order = true;
    int32_t _reserved = 255;
    Output _out;
    VIDEOINFOHEADER2 _current{};

    std::atomic<bool> _streaming{false};
    std::atomic<bool> _flushing{false};
    bool _direct_mode = false;
    bool _resync = true;
    bool _byte_swapped = false;
    bool _prime_pending = true;
    bool _discontinuity_pending = false;
    bool _preroll = false;
    int64_t _first_frame = 0;
    int64_t _last_frame = -1;
    REFERENCE_TIME _time_offset = 0;
    int64_t _corrections[15] = {};
    int _skip_count = 0;
    int64_t _decode_calls = 0;
    int64_t _anchor_frame = -1;
    REFERENCE_TIME _anchor_time = 0;

    std::vector<uint8_t> _buffer;
    size_t _fill = 0;
    size_t _read = 0;
    int _scan_state = 0;
    int _scan_type = 0;
    size_t _scan_offset = 0;
    size_t _unit_length = 0;  // of the complete unit the scanner found
    int64_t _bytes_consumed = 0;
    std::deque<TimeRecord> _time_queue;
    std::vector<uint8_t> _picture;   // the intermediate picture, aligned inside
    std::vector<uint8_t> _swapped;   // a byte-reversed copy of a sample
    BYTE* _direct_buffer = nullptr;  // the caller's buffer during a direct call
};

}  // namespace fw::mpeg

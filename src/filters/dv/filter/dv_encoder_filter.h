#pragma once

// The DV encoder filter "Talverne DV Encoder": pictures in on "In" (packed or planar YUV, or RGB
// through the colour library), one DV frame a sample out on "Out": consumer DV, the 25 and 50 Mb/s
// variants and 100 Mb/s high definition, whose 720-line form packs two pictures into a frame.
// Settings come through IGetSetParam, IDVEnc and IDVRGB219; IDvFrameEncoder encodes single
// pictures without a graph.

#include <vector>

#include "common/codec/params.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/filter/dv_filter_base.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/connection.h"

namespace fw::dvfilter {

class DvEncoderFilter final : public DvFilterBase,
                              public IDVEnc,
                              public ISpecifyPropertyPages,
                              public CPersistStream,
                              public IDVRGB219,
                              public IGetSetParam,
                              public IDvFrameEncoder {
public:
    DvEncoderFilter(IUnknown* outer, HRESULT* hr);
    ~DvEncoderFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Transform filter.
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // IDVEnc
    HRESULT get_IFormatResolution(int* video_format, int* dv_format, int* resolution, BYTE with_dvinfo,
                                  DVINFO* info) override;
    HRESULT put_IFormatResolution(int video_format, int dv_format, int resolution, BYTE with_dvinfo,
                                  DVINFO* info) override;
    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) override;
    // IPersistStream
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 26; }
    // IDVRGB219
    HRESULT SetRGB219(BOOL on) override;
    // IGetSetParam
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;
    // IDvFrameEncoder
    BOOL Begin(const DvEncodeSettings* settings, DvDirectResult* result) override;
    BOOL Encode(const uint8_t* picture, uint32_t picture_bytes, uint8_t* frame, uint32_t frame_bytes, uint8_t* flag,
                DvDirectResult* result) override;
    BOOL End(DvDirectResult* result) override;

private:
    bool IsPal() const { return _standard == dvparam::kStandardPal; }
    bool Is720Line() const;
    int ChooseFormatCode() const;
    size_t FrameBytes() const;
    void SetUpConversion();
    HRESULT SendDisplayMode();
    HRESULT DriveLibrary(size_t input_bytes);
    HRESULT PictureStep(IMediaSample* sample, bool second, bool look_at_type);
    HRESULT StampTimes(IMediaSample* held, IMediaSample* in, IMediaSample* out);
    HRESULT CheckAspect(LONG value);
    void ReleaseHeld();
    HRESULT Reformat();
    // Bytes of one input picture as the library reads it.
    size_t PictureBytes() const;
    int64_t FrameOf(REFERENCE_TIME t) const;
    REFERENCE_TIME TimeOf(int64_t frame) const;

    bool _rgb219 = false;
    bool _bottom_up = false;
    bool _field_order_changed = false;
    LONG _input_stride = 0;
    bool _stride_locked = false;
    LONG _resolution = dvparam::kResolutionFull;
    LONG _standard = dvparam::kStandardPal;
    LONG _quality = 63;
    uint32_t _output_fourcc = kFourccDvsd;
    bool _aspect_forced = false;
    bool _aspect_pending = false;
    LONG _aspect_ratio = dvparam::kAspect4x3;
    bool _anamorph = false;
    bool _inverted_rgb = false;
    dv::DvcControl _control{};
    bool _streaming = false;
    bool _direct_mode = false;
    bool _reconfigure = true;
    VIDEOINFOHEADER2 _input_format{};
    IMediaSample* _held = nullptr;  // counted
    REFERENCE_TIME _last_stop = 0;
    bool _converting = false;
    FrameDescriptor _rgb_desc{};
    FrameDescriptor _yuv_desc{};
    uint32_t _yuv_bytes = 0;
    std::vector<uint8_t> _intermediate;
    int64_t _rate_num = 1, _rate_den = 1;
};

HRESULT CreateDvEncoderFilter(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::dvfilter

#pragma once

// The DV decoder filter "Talverne DV Decoder": DV frames in on "In", pictures out on "Out" (packed
// 4:2:2, RGB, YUVA or the decoder's own planar layout), at full, half, quarter or eighth size. At
// the highest quality the decoder writes its planar picture and the colour library converts it.
// Settings come through IGetSetParam, IIPDVDec and IDVRGB219; IDvFrameDecoder decodes single
// frames without a graph.

#include <vector>

#include "common/codec/params.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/filter/dv_filter_base.h"
#include "platform/graph/persist_stream.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/object/connection.h"

namespace fw::dvfilter {

class DvDecoderFilter final : public DvFilterBase,
                              public IIPDVDec,
                              public IDVDecoder,
                              public ISpecifyPropertyPages,
                              public CPersistStream,
                              public IDVRGB219,
                              public IGetSetParam,
                              public IDvFrameDecoder {
public:
    DvDecoderFilter(IUnknown* outer, HRESULT* hr);
    ~DvDecoderFilter() override;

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

    // IIPDVDec
    HRESULT get_IPDisplay(int* display) override;
    HRESULT put_IPDisplay(int display) override;
    // IDVDecoder: option 1, the output quality, is the decoding resolution.
    HRESULT SetOption(LONG option, LONG value) override;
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
    // IDvFrameDecoder
    BOOL Begin(const DvDecodeSettings* settings, DvDirectResult* result) override;
    BOOL Decode(const uint8_t* frame, uint32_t frame_bytes, uint8_t* picture, uint32_t picture_bytes,
                DvDirectResult* result) override;
    BOOL End(DvDirectResult* result) override;

    // The DV format code and frame size of the frame at `frame`, or code 2 when it is not one.
    static int FrameKind(const uint8_t* frame, size_t size, int* frame_bytes = nullptr);
    // The display code of a frame's VAUX source control pack: 0, 1, 2 or 5.
    static int DisplayCode(const uint8_t* frame, size_t size);

private:
    int Scale() const;
    bool IsPal() const { return _output_format.AvgTimePerFrame > kPalThreshold; }
    int ChooseFormatCode() const;
    // The kind that the frame at `_control.input` says it is, and whether a 25 Mb/s one is of
    // the 4:1:1 kind at both line systems.
    DvVideoKind InputKind() const;
    // Whether the frame at `_control.input` has 625 lines; without one, what the output rate says.
    bool FrameIsPal() const;
    bool Is411Frame() const;
    uint32_t NativeFourcc(bool pal) const;
    void RefreshAspectFromLibrary();
    HRESULT OutputRebuild();
    HRESULT Rebuild();
    void SetUpConversion();
    // Decodes `_control.input` into `_control.output`, which hold `input_bytes` and `output_bytes`.
    HRESULT DriveLibrary(size_t input_bytes, size_t output_bytes);
    // Bytes the decoder writes for the current settings, or 0 when they are unknown.
    size_t PictureBytes();
    size_t FrameBytesOfCode(int code) const;
    void AdaptSample(IMediaSample* sample);
    HRESULT StampTimes(IMediaSample* in, IMediaSample* out, int part, int parts);
    bool IsStreamingAndPaused() const { return _streaming && m_State == State_Paused; }

    // Settings and state; see the header comment.
    LONG _resolution = dvparam::kResolutionFull;
    bool _rgb219 = false;
    bool _bottom_up = false;
    bool _field_order_changed = false;
    LONG _alpha = 255;
    LONG _output_stride = 0;
    uint32_t _input_fourcc = kFourccDvsd;
    LONG _quality = 40;
    bool _aspect_forced = false;
    bool _aspect_changed = false;
    LONG _aspect_ratio = dvparam::kAspect4x3;
    bool _inverted_rgb = false;
    dv::DvcControl _control{};
    bool _streaming = false;
    bool _direct_mode = false;
    bool _reconfigure = true;
    bool _stride_locked = false;
    LONG _default_output = 0;
    VIDEOINFOHEADER2 _output_format{};
    bool _converting = false;
    FrameDescriptor _native_desc{};
    FrameDescriptor _output_desc{};
    uint32_t _native_bytes = 0;   // size of the native picture while converting
    uint32_t _output_bytes = 0;   // size of the converted picture while converting
    std::vector<uint8_t> _intermediate;
};

HRESULT CreateDvDecoderFilter(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::dvfilter

#pragma once

// The image scaler: resizes frames of one layout to another size through the scaler library,
// keeping interlaced fields apart; can place the picture inside a larger output at an offset and fill
// the rest with a background colour.

#include "common/interfaces/frame_process.h"
#include "components/scaler/scaler.h"
#include "filters/video/convert_filter_base.h"
#include "filters/video/filter_extras.h"
#include "platform/graph/persist_stream.h"

namespace fw::video {

inline constexpr CLSID CLSID_ImageScaler = fw::MakeGuid("{3E43D293-F36C-47DF-B046-E6AB3EBC2927}");

inline constexpr LONG kScalerLowPass = 2;
inline constexpr LONG kScalerCentreX = 113;
inline constexpr LONG kScalerCentreY = 114;
inline constexpr LONG kScalerVisibleWidth = 115;
inline constexpr LONG kScalerVisibleHeight = 116;
inline constexpr LONG kScalerBackground = 117;

class ImageScalerFilter : public ConvertFilterBase,
                          public IGetSetParam,
                          public IFrameProcessDirect,
                          public CPersistStream,
                          public ISpecifyPropertyPages,
                          public IBooleanOption {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    ImageScalerFilter(IUnknown* outer, HRESULT* hr);
    ~ImageScalerFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetPages(CAUUID* pages) override;
    HRESULT SetOption(BOOL) override { return S_OK; }

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    HRESULT ConfigureFormats(LONG input_width, LONG input_height, LONG input_stride, LONG format_code,
                             LONG component_order, LONG output_width, LONG output_height,
                             LONG output_stride) override;
    HRESULT ValidateFormats(BOOL force) override;
    HRESULT ProcessFrame(BYTE* source, BYTE* target) override;
    HRESULT ReleaseFormats() override;
    HRESULT GetParamInterface(LONG which, IGetSetParam** params) override;

    // Stored: low pass, quality, output interlace code, requested width and height, bottom-up.
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 18 + 24; }

private:
    void FormatsChanged() override { _needs_init = true; }
    HRESULT ReconnectOutput() override;
    // The output type at `position` for the input type currently taken, connected or being connected.
    HRESULT OutputType(int position, CMediaType* mt);
    HRESULT Scale(FrameDescriptor input, FrameDescriptor output);
    void SetBackground(uint32_t rgb);
    int32_t QualityArgument() const { return _quality * 158; }

    LONG _requested_width = 0;
    LONG _requested_height = 0;
    bool _bottom_up = false;
    bool _low_pass = false;
    bool _inverted_rgb = false;
    LONG _quality = 30;
    LONG _centre_x = 0;
    LONG _centre_y = 0;
    LONG _visible_width = 0;
    LONG _visible_height = 0;
    uint32_t _background_rgb = 0;
    uint32_t _background_yuv = 0;  // Y, U, V in bits 16-23, 8-15, 0-7
    scaler::ScalerHandle _handle = nullptr;
    bool _needs_init = true;
};

}  // namespace fw::video

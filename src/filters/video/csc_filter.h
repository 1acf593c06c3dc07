#pragma once

// The colour-space converter: converts uncompressed video between the packed, planar and RGB
// layouts, flips frames on request and fills the alpha of alpha-carrying outputs. Offers the outputs
// that its conversion table allows for the current input, preferred output first.

#include "common/interfaces/frame_process.h"
#include "filters/video/convert_filter_base.h"
#include "filters/video/filter_extras.h"
#include "platform/graph/persist_stream.h"

namespace fw::video {

inline constexpr CLSID CLSID_ColorSpaceConverter = fw::MakeGuid("{FFC1DA18-DA45-4B32-B4E6-808FF87AB21D}");

// Output positions: each layout twice, the even one with VIDEOINFOHEADER2, the odd one with
// VIDEOINFOHEADER. 24 means "not convertible".
inline constexpr int kOutputPositions = 24;
int FormatPosition(int32_t format_code, int32_t component_order);
// Whether the table converts the layout at input position `from` into the one at `to`.
bool TableAllows(int from, int to);

class ColorSpaceConverterFilter : public ConvertFilterBase,
                                  public IGetSetParam,
                                  public IColorConvertDirect,
                                  public CPersistStream,
                                  public ISpecifyPropertyPages,
                                  public IBooleanOption {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    ColorSpaceConverterFilter(IUnknown* outer, HRESULT* hr);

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

    HRESULT ConfigureFormats(LONG input_code, LONG input_order, LONG input_stride, LONG width, LONG height,
                             LONG output_code, LONG output_order, LONG output_stride) override;
    HRESULT ValidateFormats() override;
    HRESULT ConvertFrame(BYTE* source, BYTE* target) override;
    HRESULT ReleaseFormats() override;
    HRESULT GetParamInterface(LONG which, IGetSetParam** params) override;

    // Stored: bottom-up, preferred position, exclusive, quality.
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 10 + 24; }

private:
    void FormatsChanged() override { _needs_check = true; }
    HRESULT ReconnectOutput() override;
    HRESULT Convert(FrameDescriptor input, FrameDescriptor output);

    bool _bottom_up = false;
    int _default_position = 2;
    bool _exclusive = false;
    LONG _quality = 63;
    bool _allow_wider_output = false;
    bool _inverted_rgb = false;
    LONG _alpha = 255;
    bool _enabled[kOutputPositions] = {};
    bool _needs_check = true;
};

}  // namespace fw::video

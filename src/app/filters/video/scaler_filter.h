#pragma once

// Uncompressed RGB24 video at another frame size, for the frame-grabbing, make-movie and preview
// graphs: offers one configured output size, or while none is configured the fixed list of the
// sizes that the program works with, and scales each frame with the bitmap scaler.

#include "platform/graph/transform.h"

namespace fw {

inline constexpr CLSID CLSID_KestovaScaler = MakeGuid("{1B915DC1-1309-11D1-BA1E-0020AFEDAB52}");

struct IScaler : IUnknown {
    static constexpr IID kIid = MakeGuid("{E84DB616-9FD3-4DFC-A4F6-B90364104CB8}");
    // 0, 1 and 2 choose the scaling method.
    virtual HRESULT SetMode(LONG mode) = 0;
    // 0 leaves a side free.
    virtual HRESULT SetOutputSize(LONG width, LONG height) = 0;
};
inline constexpr const IID& IID_IScaler = IScaler::kIid;

struct ScalerSize {
    LONG width, height;
};
// The sizes offered while no size is configured, in order.
inline constexpr ScalerSize kScalerSizes[] = {{160, 120}, {180, 120}, {180, 144}, {88, 60},   {88, 76},
                                              {352, 240}, {720, 480}, {720, 576}, {360, 240}, {360, 288}};

class ScalerFilter : public CTransformFilter, public IScaler {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    ScalerFilter(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetMode(LONG mode) override;
    HRESULT SetOutputSize(LONG width, LONG height) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    CBasePin* CreatePin(int index) override;

    // The bitmap scaler's method for a mode.
    static int ScaleMethod(LONG mode);

private:
    LONG _mode = 0;
    LONG _output_width = 0;
    LONG _output_height = 0;
};

}  // namespace fw

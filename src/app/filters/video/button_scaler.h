#pragma once

// Moving thumbnails of disc-menu buttons: for each frame, the whole incoming picture is scaled into
// the rectangle of the button that is active at the frame's timeline time, inside an otherwise
// transparent frame of the same size, with the button's shape as alpha, so that a mixer can lay it
// over the menu background.

#include <vector>

#include "platform/graph/transform.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Dib;
class SeekingPassThru;

inline constexpr CLSID CLSID_ButtonScaler = MakeGuid("{577D111B-2FDE-4C00-9C0A-74D8403AB4D8}");

struct IButtonScaler : IUnknown {
    static constexpr IID kIid = MakeGuid("{94269032-89DE-4D39-A644-025B913884C3}");
    virtual HRESULT ClearSegments() = 0;
    // [start, stop) in timeline time shows the picture in `rect`; `mask` (a BITMAPINFO with its bits
    // behind it, may be null) gives the alpha. E_FAIL without a rectangle.
    virtual HRESULT AddSegment(REFERENCE_TIME start, REFERENCE_TIME stop, const RECT* rect, const BITMAPINFO* mask) = 0;
};
inline constexpr const IID& IID_IButtonScaler = IButtonScaler::kIid;

struct ButtonSegment {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    RECT rect{};
    RefPtr<Dib> mask;  // 8-bit alpha in frame coordinates, shared by copies
};

class ButtonScalerFilter : public CTransformFilter, public IButtonScaler {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    ButtonScalerFilter(IUnknown* outer, HRESULT* hr);
    ~ButtonScalerFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT ClearSegments() override;
    HRESULT AddSegment(REFERENCE_TIME start, REFERENCE_TIME stop, const RECT* rect, const BITMAPINFO* mask) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pin) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;

    // The segment that covers timeline time `t`, or null.
    const ButtonSegment* FindSegment(REFERENCE_TIME t);

private:
    std::string _name;
    SeekingPassThru* _seeking_pass_thru = nullptr;  // counted
    std::vector<ButtonSegment> _segments;
    int _last_segment = -1;
};

}  // namespace fw

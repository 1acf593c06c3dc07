#pragma once

// Announces a picture's display aspect ratio downstream: turns the incoming video type into a
// VIDEOINFOHEADER2 type with the chosen aspect, passes the samples on untouched, and when the
// aspect changes while the graph runs, attaches the changed type to the next sample.

#include <atomic>

#include "platform/graph/transform.h"

namespace fw {

inline constexpr CLSID CLSID_VideoInfoChanger = MakeGuid("{17D96F7A-210B-421D-B37B-D3CBD5315BB2}");

struct IVideoInfoChanger : IUnknown {
    static constexpr IID kIid = MakeGuid("{FD58CC6E-CE58-47D5-AF55-2084B544110A}");
    virtual HRESULT SetAspectRatio(LONG x, LONG y) = 0;
};
inline constexpr const IID& IID_IVideoInfoChanger = IVideoInfoChanger::kIid;

class VideoInfoChanger : public CTransformFilter, public IVideoInfoChanger {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    VideoInfoChanger(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetAspectRatio(LONG x, LONG y) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    // A new picture size is followed in the output's own form.
    HRESULT NewOutputType(const CMediaType* in, CMediaType* out) override;
    HRESULT Receive(IMediaSample* sample) override;

protected:
    // The filter hands on its input samples: its own buffers never hold a picture.
    HRESULT FitOutputBuffers() override { return S_OK; }

private:
    // `input`'s picture, frame time and interlacing with this filter's aspect ratio.
    HRESULT AspectType(const CMediaType& input, CMediaType* mt);

    std::atomic<LONG> _aspect_x{4};
    std::atomic<LONG> _aspect_y{3};
    std::atomic<bool> _changed{false};
    CCritSec _type_lock;  // the output type crosses from the UI thread to the streaming thread
    CMediaType _output_type;
};

}  // namespace fw

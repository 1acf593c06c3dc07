#pragma once

// The filters of the suite's video module. Each is created through the module's class table.

#include <atomic>
#include <memory>
#include <vector>

#include "filters/suite_video/suite_video.h"
#include "platform/graph/trans_in_place.h"
#include "platform/graph/transform.h"

namespace fw {
class FrameDecompressor;
}

namespace fw::suitevideo {

// MJPG frames to uncompressed RGB32 or RGB24 of the frame's width, at its full height or, when
// the output asks for half, one field of it.
class MjpegDecompressor : public CTransformFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit MjpegDecompressor(IUnknown* outer);
    ~MjpegDecompressor() override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT StopStreaming() override;
    HRESULT EndFlush() override;

private:
    std::unique_ptr<FrameDecompressor> _decoder;
    bool _begun = false;
    std::vector<BYTE> _frame;  // the whole decoded frame, when only a field goes out
};

// Between packed YUV and RGB at the same size, BT.601 studio range: YUY2 to bottom-up RGB24, and
// RGB24 or RGB32 to YUY2 or UYVY (the packings an uncompressed AVI file stores).
class Yuy2ToRgb24 : public CTransformFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit Yuy2ToRgb24(IUnknown* outer);

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
};

// ROZ1 samples, which hold one MPEG video picture each, handed on unchanged as MPEG-2 video.
class AviPass : public CTransformFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit AviPass(IUnknown* outer);

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
};

// RGB32 with every pixel's alpha set to 255.
class AlphaTransform : public CTransInPlaceFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    AlphaTransform(IUnknown* outer, HRESULT* hr);

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* sample) override;
};

class FieldSwapper : public CTransInPlaceFilter, public IFieldSwap {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    FieldSwapper(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetSwapType(LONG type) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* sample) override;

private:
    std::atomic<LONG> _swap{kSwapNone};
};

// Passes video on and, while the renderer reports that it is late, drops frames before they cost
// the converter and the renderer any work. Never drops two frames in a row for longer than the
// renderer's own limit, so that the picture keeps moving.
class QualityController : public CTransInPlaceFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    QualityController(IUnknown* outer, HRESULT* hr);

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT AlterQuality(Quality q) override;
    HRESULT StartStreaming() override;
    HRESULT EndFlush() override;

    LONG Dropped() const { return _dropped.load(); }

private:
    std::atomic<REFERENCE_TIME> _late{0};
    std::atomic<LONG> _dropped{0};
    int _run = 0;  // frames dropped in a row
};

}  // namespace fw::suitevideo

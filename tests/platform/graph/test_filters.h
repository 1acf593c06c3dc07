#pragma once

// Small filters that tests build graphs from: a seekable push source with any number of video
// streams, a pass-through in-place filter and a renderer that records what reaches it.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/graph/graph.h"

namespace fw::graph::test {

inline constexpr CLSID kTestSourceClsid{
    0x5A1E0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
inline constexpr CLSID kTestRendererClsid{
    0x5A1E0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};
inline constexpr CLSID kTestInPlaceClsid{
    0x5A1E0003, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03}};

// An RGB32 VideoInfo type of the given size at 25 frames a second.
CMediaType VideoType(LONG width, LONG height);

class TestSource;

// One stream: `frames` frames of 40 ms, seekable in stream time.
class TestStream : public CSourceStream {
public:
    TestStream(TestSource* filter, HRESULT* hr, LPCWSTR name, int frames, LONG width, LONG height);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStartPlay() override;
    HRESULT OnThreadCreate() override { return _fail_thread_create ? E_OUTOFMEMORY : S_OK; }
    // The worker's set-up fails from the next activation on.
    void FailThreadCreate() { _fail_thread_create = true; }

    // From the next frame on, the stream carries `mt`: announced with the sample when `attach`, else
    // through ReceiveConnection on the connected pin.
    void ChangeFormatAt(int frame, const CMediaType& mt, bool attach);
    int Delivered() const { return _delivered.load(); }
    // Runs inside every seek, after the worker has started again and before the seek returns.
    void OnRestarted(std::function<void()> hook) { _on_restarted = std::move(hook); }

private:
    class Seeking : public CSourceSeeking {
    public:
        Seeking(TestStream* stream, HRESULT* hr);
        HRESULT ChangeStart() override;
        HRESULT ChangeStop() override;
        HRESULT ChangeRate() override { return S_OK; }
        HRESULT GetCurrentPosition(LONGLONG* current) override;
        REFERENCE_TIME Start() {
            CAutoLock lock(m_pLock);
            return m_rtStart;
        }
        REFERENCE_TIME Stop() {
            CAutoLock lock(m_pLock);
            return m_rtStop;
        }

    private:
        TestStream* _stream;
    };
    void Restart();

    CCritSec _seek_lock;
    int _frames;
    LONG _width, _height;
    Seeking _seeking;
    int _next_frame = 0;  // since the last seek
    int _first_frame = 0;
    bool _discontinuity = true;
    int _change_at = -1;
    CMediaType _change_type;
    bool _change_attach = true;
    std::atomic<int> _delivered{0};
    bool _fail_thread_create = false;
    std::function<void()> _on_restarted;
};

class TestSource : public CSource {
public:
    // One stream of `frames` frames per entry of `streams`.
    TestSource(int streams, int frames, LONG width = 32, LONG height = 16);
    TestStream* Stream(int index) { return static_cast<TestStream*>(m_paStreams[size_t(index)]); }
};

// Records every sample's type and time; accepts RGB32 video of any size.
class TestRenderer : public CBaseRenderer {
public:
    TestRenderer();

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT SetMediaType(const CMediaType* mt) override;

    struct Seen {
        LONG width;
        REFERENCE_TIME start;
        bool discontinuity;
    };
    std::vector<Seen> Samples();
    LONG CurrentWidth();

private:
    std::mutex _mutex;
    std::vector<Seen> _seen;
    LONG _width = 0;
};

// Leaves samples as they are; counts them.
class TestInPlace : public CTransInPlaceFilter {
public:
    explicit TestInPlace(bool modifies = true);
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* sample) override;
    std::vector<BYTE*> Buffers();

private:
    std::mutex _mutex;
    std::vector<BYTE*> _buffers;
};

// Makes a new graph; fails the test when it cannot.
ComPtr<IGraphBuilder> NewGraph();

}  // namespace fw::graph::test

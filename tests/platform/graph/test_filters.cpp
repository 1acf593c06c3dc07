/*
 * Builds the push source, in-place filter and renderer that graph tests stream through, and the
 * graph itself. The source's worker numbers frames from the seek position, fills each with its
 * number's low byte and stamps it relative to that position. A seek stores the new range, then
 * flushes and restarts the worker, which reads the range again before its first frame. The seek
 * lock guards the range and frame counters between worker and caller; the recording filters use a
 * mutex of their own.
 */
#include "test_filters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fw::graph::test {

namespace {
// In units of 100 ns.
constexpr REFERENCE_TIME kFrame = 400000;
}

CMediaType VideoType(LONG width, LONG height) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->AvgTimePerFrame = kFrame;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 32;
    // Four bytes a pixel, so 32x16 gives 2048; FillBuffer later takes its byte count from this
    // field.
    vih->bmiHeader.biSizeImage = DWORD(width * height * 4);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return mt;
}

TestStream::Seeking::Seeking(TestStream* stream, HRESULT* hr)
    : CSourceSeeking("test seeking", static_cast<IPin*>(stream), hr, &stream->_seek_lock), _stream(stream) {
    // 50 frames last 20,000,000 units, or 2 s.
    m_rtDuration = REFERENCE_TIME(stream->_frames) * kFrame;
    m_rtStop = m_rtDuration;
    m_dwSeekingCaps |= AM_SEEKING_CanGetCurrentPos;
}

HRESULT TestStream::Seeking::ChangeStart() {
    _stream->Restart();
    return S_OK;
}

HRESULT TestStream::Seeking::ChangeStop() {
    _stream->Restart();
    return S_OK;
}

HRESULT TestStream::Seeking::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    // The same lock as the stream's _seek_lock. With a start of 1,000,000 and three frames filled
    // since, the position is 2,200,000.
    CAutoLock lock(m_pLock);
    *current = m_rtStart + REFERENCE_TIME(_stream->_next_frame) * kFrame;
    return S_OK;
}

// _seeking's constructor reads _frames and takes the address of _seek_lock, so both must stay
// declared ahead of it.
TestStream::TestStream(TestSource* filter, HRESULT* hr, LPCWSTR name, int frames, LONG width, LONG height)
    : CSourceStream("test stream", hr, filter, name),
      _frames(frames),
      _width(width),
      _height(height),
      _seeking(this, hr) {}

HRESULT TestStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // Seeking is a member object owned by the pin, so its non-delegating query is called: the
    // delegating one would come back to the pin.
    if (iid == IMediaSeeking::kIid)
        return _seeking.NonDelegatingQueryInterface(iid, object);
    return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

HRESULT TestStream::GetMediaType(CMediaType* mt) {
    *mt = VideoType(_width, _height);
    return S_OK;
}

HRESULT TestStream::CheckMediaType(const CMediaType* mt) {
    return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_RGB32 ? S_OK : E_FAIL;
}

HRESULT TestStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = std::max<LONG>(2, request->cBuffers);
    // Room for a format change to a larger frame.
    request->cbBuffer = std::max<LONG>(request->cbBuffer, 256 * 256 * 4);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT TestStream::OnThreadStartPlay() {
    REFERENCE_TIME start, stop;
    {
        CAutoLock lock(&_seek_lock);
        start = _seeking.Start();
        stop = _seeking.Stop();
        // Rounds down to a whole frame: a start of 1,000,000 begins at frame 2.
        _first_frame = int(start / kFrame);
        _next_frame = 0;
        _discontinuity = true;
    }
    // Sent with the lock released, so that filters below can ask for the position meanwhile.
    return DeliverNewSegment(start, stop, 1.0);
}

HRESULT TestStream::FillBuffer(IMediaSample* sample) {
    CAutoLock lock(&_seek_lock);
    const int frame = _first_frame + _next_frame;
    const REFERENCE_TIME stop_at = _seeking.Stop();
    // S_FALSE ends the stream. With a stop of 1,000,000, frames 0 to 2 are sent and frame 3, at
    // 1,200,000, is not.
    if (frame >= _frames || REFERENCE_TIME(frame) * kFrame >= stop_at)
        return S_FALSE;
    // At or past the frame, so a seek beyond it still brings the change.
    if (_change_at >= 0 && frame >= _change_at) {
        IPin* peer = GetConnected();
        if (_change_attach) {
            if (peer && peer->QueryAccept(&_change_type) == S_OK) {
                sample->SetMediaType(&_change_type);
                SetMediaType(&_change_type);
            }
        } else if (peer) {
            if (SUCCEEDED(peer->ReceiveConnection(this, &_change_type)))
                SetMediaType(&_change_type);
        }
        // One try for each request, even when the peer refuses; the old type then stays.
        _change_at = -1;
    }
    // Read after any change, so this very frame already has the new size.
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.Format());
    const LONG bytes = vih ? LONG(vih->bmiHeader.biSizeImage) : 0;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (bytes > sample->GetSize())
        return E_FAIL;
    std::memset(data, frame & 0xFF, size_t(bytes));
    sample->SetActualDataLength(bytes);
    // Counted from the last seek, not from the stream's start, to match the new segment.
    REFERENCE_TIME start = REFERENCE_TIME(_next_frame) * kFrame;
    REFERENCE_TIME end = start + kFrame;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(_discontinuity);
    _discontinuity = false;
    ++_next_frame;
    ++_delivered;
    return S_OK;
}

void TestStream::ChangeFormatAt(int frame, const CMediaType& mt, bool attach) {
    CAutoLock lock(&_seek_lock);
    _change_at = frame;
    _change_type = mt;
    _change_attach = attach;
}

// Call without _seek_lock held: the worker needs it to finish FillBuffer and to start again, while
// Stop and Run wait for the worker.
void TestStream::Restart() {
    // The classic seek of a push source: flush downstream, stop the worker, start it again.
    if (!ThreadExists())
        return;
    // Frees a worker blocked downstream, which Stop would otherwise wait for.
    DeliverBeginFlush();
    Stop();
    DeliverEndFlush();
    Run();
    if (_on_restarted)
        _on_restarted();
}

TestSource::TestSource(int streams, int frames, LONG width, LONG height)
    : CSource("test source", nullptr, kTestSourceClsid) {
    for (int i = 0; i < streams; ++i) {
        HRESULT hr = S_OK;
        const std::u16string name = u"Out" + std::u16string(1, char16_t(u'0' + i));
        // Not leaked: the base constructor adds the pin to the filter, which owns it from then on.
        new TestStream(this, &hr, name.c_str(), frames, width, height);
    }
}

TestRenderer::TestRenderer() : CBaseRenderer(kTestRendererClsid, "test renderer", nullptr, nullptr) {}

HRESULT TestRenderer::CheckMediaType(const CMediaType* mt) {
    return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_RGB32 &&
                   mt->formattype == FORMAT_VideoInfo
               ? S_OK
               : E_FAIL;
}

HRESULT TestRenderer::SetMediaType(const CMediaType* mt) {
    std::lock_guard lock(_mutex);
    // The cast relies on CheckMediaType having accepted nothing but FORMAT_VideoInfo.
    _width = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format())->bmiHeader.biWidth;
    return S_OK;
}

HRESULT TestRenderer::DoRenderSample(IMediaSample* sample) {
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    std::lock_guard lock(_mutex);
    // Compared with S_OK because the answer "no" is S_FALSE, itself a success code.
    _seen.push_back({_width, start, sample->IsDiscontinuity() == S_OK});
    return S_OK;
}

std::vector<TestRenderer::Seen> TestRenderer::Samples() {
    std::lock_guard lock(_mutex);
    return _seen;
}

LONG TestRenderer::CurrentWidth() {
    std::lock_guard lock(_mutex);
    return _width;
}

TestInPlace::TestInPlace(bool modifies)
    : CTransInPlaceFilter("test in place", nullptr, kTestInPlaceClsid, nullptr, modifies) {}

HRESULT TestInPlace::CheckInputType(const CMediaType* mt) {
    return mt->majortype == MEDIATYPE_Video ? S_OK : E_FAIL;
}

HRESULT TestInPlace::Transform(IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::lock_guard lock(_mutex);
    // Keeps the address to show which buffer came by; the memory belongs to the allocator and may
    // be reused.
    _buffers.push_back(data);
    return S_OK;
}

std::vector<BYTE*> TestInPlace::Buffers() {
    std::lock_guard lock(_mutex);
    return _buffers;
}

ComPtr<IGraphBuilder> NewGraph() {
    ComPtr<IGraphBuilder> graph;
    // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure the
    // caller still goes on.
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                     graph.ReleaseAndGetVoidAddress()));
    return graph;
}

}  // namespace fw::graph::test

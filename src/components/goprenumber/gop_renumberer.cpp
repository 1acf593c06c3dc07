/*
 * Wraps a GopStream in a DirectShow transform filter whose output type is its input type. Starting
 * the stream resets the rewriter; each sample is then rewritten into a scratch vector and copied
 * to the output sample, and the end of the stream sends the closing bytes in a sample of their
 * own. A mutex guards the rewriter's state across these calls. The factory and the module record
 * at the end let the filter be created by its class id.
 */
#include "components/goprenumber/gop_renumberer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "components/goprenumber/gop_stream.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/transform.h"
#include "platform/graph/uuids.h"

namespace fw::goprenumber {

namespace {

// Room for a repeated sequence header with its extensions and quantiser matrices.
constexpr LONG kHeaderRoom = 4096;
constexpr LONG kDefaultBuffer = 1024 * 1024;
constexpr LONG kBuffers = 4;

bool IsMpegVideo(const CMediaType& mt) {
    return mt.majortype == MEDIATYPE_Video &&
           (mt.subtype == MEDIASUBTYPE_MPEG1Payload || mt.subtype == MEDIASUBTYPE_MPEG1Packet ||
            mt.subtype == MEDIASUBTYPE_MPEG1Video || mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO);
}

class GopRenumberer final : public CTransformFilter {
public:
    explicit GopRenumberer(IUnknown* outer) : CTransformFilter("GOP Renumberer", outer, CLSID_GopRenumberer) {}

    HRESULT CheckInputType(const CMediaType* mt) override {
        return mt && IsMpegVideo(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // The bytes stay in their format, so the output must repeat the input's major type and
    // subtype; MPEG-1 payload in with MPEG-2 video out is refused.
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        if (!in || !out || !IsMpegVideo(*in)) return VFW_E_TYPE_NOT_ACCEPTED;
        return out->majortype == in->majortype && out->subtype == in->subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0) return E_INVALIDARG;
        // The single type on offer is a copy of the input's, so there is none to give before the
        // input is connected.
        if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        *mt = m_pInput->CurrentMediaType();
        return S_OK;
    }

    // Output buffers must hold the largest input sample plus a repeated sequence header. With an
    // upstream buffer of 1 MiB or less this asks for 1048576 + 4096 = 1052672 bytes.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        LONG input_size = kDefaultBuffer;
        IMemAllocator* upstream = nullptr;
        if (m_pInput && SUCCEEDED(m_pInput->GetAllocator(&upstream)) && upstream) {
            ALLOCATOR_PROPERTIES props{};
            if (SUCCEEDED(upstream->GetProperties(&props)) && props.cbBuffer > 0)
                input_size = std::max(input_size, props.cbBuffer);
            // GetAllocator hands out a counted reference, which has to be given back.
            upstream->Release();
        }
        return SetBuffersAtLeast(allocator, request, kBuffers, input_size + kHeaderRoom);
    }

    HRESULT StartStreaming() override {
        std::lock_guard hold(_stream_lock);
        _stream.Reset();
        return S_OK;
    }

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        BYTE* source = nullptr;
        BYTE* target = nullptr;
        if (FAILED(in->GetPointer(&source)) || FAILED(out->GetPointer(&target))) return E_POINTER;
        const LONG length = in->GetActualDataLength();
        // Rewrite appends, so the vector is emptied first; being a member, it keeps its capacity
        // from sample to sample.
        _bytes.clear();
        {
            std::lock_guard hold(_stream_lock);
            // IsDiscontinuity answers no with S_FALSE, which is also a success code, hence the
            // comparison with S_OK.
            _stream.Rewrite(source, size_t(std::max<LONG>(0, length)), in->IsDiscontinuity() == S_OK, _bytes);
        }
        // A result that outgrew the buffer fails instead of being cut. An empty one, as from a
        // sample holding only a sequence end code, succeeds with length 0.
        if (LONG(_bytes.size()) > out->GetSize()) return E_OUTOFMEMORY;
        if (!_bytes.empty()) std::memcpy(target, _bytes.data(), _bytes.size());
        out->SetActualDataLength(LONG(_bytes.size()));
        return S_OK;
    }

    HRESULT EndOfStream() override {
        std::vector<uint8_t> tail;
        {
            // Only Finish runs under the lock: GetDeliveryBuffer can block and Deliver runs
            // downstream code.
            std::lock_guard hold(_stream_lock);
            tail = _stream.Finish();
        }
        if (!tail.empty() && m_pOutput && m_pOutput->IsConnected()) {
            IMediaSample* sample = nullptr;
            if (SUCCEEDED(m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) && sample) {
                BYTE* target = nullptr;
                if (SUCCEEDED(sample->GetPointer(&target)) && sample->GetSize() >= LONG(tail.size())) {
                    std::memcpy(target, tail.data(), tail.size());
                    sample->SetActualDataLength(LONG(tail.size()));
                    // The sample carries no picture, so it gets no times and is no sync point.
                    sample->SetTime(nullptr, nullptr);
                    sample->SetSyncPoint(FALSE);
                    m_pOutput->Deliver(sample);
                }
                sample->Release();
            }
        }
        // The base call passes the end of stream on, so it must follow the tail. It is made even
        // when the tail could not be delivered.
        return CTransformFilter::EndOfStream();
    }

private:
    std::mutex _stream_lock;
    GopStream _stream;
    std::vector<uint8_t> _bytes;
};

constexpr ClassEntry kClasses[] = {
    {CLSID_GopRenumberer, "GOP Renumberer", &CreateGopRenumberer},
};
const ModuleRecord kModule{"GopRenumberer.ax", kClasses, {}};

}  // namespace

HRESULT CreateGopRenumberer(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Under COM's aggregation rule an outer object may ask only for IUnknown at creation.
    if (outer && iid != IUnknown::kIid) return CLASS_E_NOAGGREGATION;
    auto* filter = new (std::nothrow) GopRenumberer(outer);
    if (!filter) return E_OUTOFMEMORY;
    // This reference keeps the filter alive during the query. If the query fails, the release
    // below destroys the filter; if it succeeds, the caller's reference remains.
    filter->NonDelegatingAddRef();
    const HRESULT hr = filter->NonDelegatingQueryInterface(iid, object);
    filter->NonDelegatingRelease();
    return hr;
}

const ModuleRecord& GopRenumbererModule() {
    return kModule;
}

}  // namespace fw::goprenumber

#include <algorithm>

#include "platform/graph/buffer_request.h"
#include "platform/graph/stock_filters.h"

// The DMO wrapper: a transform filter around a media object with one input and one output stream. Its
// owner names the object with IDMOWrapperFilter::Init; the filter then negotiates types through the
// object and hands each input sample to it, delivering whatever output it gives back.

namespace fw::graph {
namespace {

// A sample's memory seen as a media buffer, for as long as the call that lends it.
class SampleBuffer final : public fw::ComObject<IMediaBuffer> {
public:
    explicit SampleBuffer(IMediaSample* sample) : _sample(sample) {}
    HRESULT SetLength(DWORD length) override {
        if (LONG(length) > _sample->GetSize())
            return E_INVALIDARG;
        return _sample->SetActualDataLength(LONG(length));
    }
    HRESULT GetMaxLength(DWORD* length) override {
        if (!length)
            return E_POINTER;
        *length = DWORD(_sample->GetSize());
        return S_OK;
    }
    HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
        if (buffer && FAILED(_sample->GetPointer(buffer)))
            return E_FAIL;
        if (length)
            *length = DWORD(_sample->GetActualDataLength());
        return S_OK;
    }

private:
    IMediaSample* _sample;
};

class DmoWrapper final : public CTransformFilter, public IDMOWrapperFilter {
public:
    DmoWrapper(IUnknown* outer, HRESULT*) : CTransformFilter("DMO Wrapper Filter", outer, CLSID_DMOWrapperFilter) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IDMOWrapperFilter::kIid)
            return GetInterface(static_cast<IDMOWrapperFilter*>(this), object);
        // The object's own interfaces (its settings) are reached through the filter.
        if (iid == IMediaObject::kIid && _object)
            return _object->QueryInterface(iid, object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT Init(REFCLSID dmo, REFCLSID) override {
        CAutoLock lock(&m_csFilter);
        if (_object)
            return E_UNEXPECTED;
        ComPtr<IMediaObject> object;
        HRESULT hr = CoCreateInstance(dmo, nullptr, CLSCTX_INPROC_SERVER, IMediaObject::kIid,
                                      object.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return hr;
        DWORD inputs = 0, outputs = 0;
        if (FAILED(object->GetStreamCount(&inputs, &outputs)) || inputs != 1 || outputs != 1)
            return E_NOTIMPL;  // only objects of one input and one output stream are wrapped
        _object = object;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!_object)
            return E_UNEXPECTED;
        return _object->SetInputType(0, mt, DMO_SET_TYPEF_TEST_ONLY) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType*, const CMediaType* out) override {
        if (!_object)
            return E_UNEXPECTED;
        return _object->SetOutputType(0, out, DMO_SET_TYPEF_TEST_ONLY) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (!_object || !m_pInput->IsConnected())
            return E_UNEXPECTED;
        if (position < 0)
            return E_INVALIDARG;
        AM_MEDIA_TYPE offered{};
        const HRESULT hr = _object->GetOutputType(0, DWORD(position), &offered);
        if (hr == DMO_E_NO_MORE_ITEMS)
            return VFW_S_NO_MORE_ITEMS;
        if (FAILED(hr))
            return hr;
        *mt = CMediaType(offered);
        FreeMediaType(offered);
        return S_OK;
    }
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override {
        if (!_object)
            return E_UNEXPECTED;
        return direction == PINDIR_INPUT ? _object->SetInputType(0, mt, 0) : _object->SetOutputType(0, mt, 0);
    }
    HRESULT BreakConnect(PIN_DIRECTION direction) override {
        if (_object)
            direction == PINDIR_INPUT ? _object->SetInputType(0, nullptr, DMO_SET_TYPEF_CLEAR)
                                      : _object->SetOutputType(0, nullptr, DMO_SET_TYPEF_CLEAR);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        DWORD size = 0, alignment = 1;
        if (FAILED(_object->GetOutputSizeInfo(0, &size, &alignment)) || size == 0)
            return E_FAIL;
        request->cbAlign = std::max<LONG>(request->cbAlign, LONG(std::max<DWORD>(1, alignment)));
        return SetBuffersAtLeast(allocator, request, 1, LONG(size));
    }
    HRESULT StartStreaming() override { return _object->AllocateStreamingResources(); }
    HRESULT StopStreaming() override { return _object->FreeStreamingResources(); }
    HRESULT BeginFlush() override {
        // What the object holds belongs to the stream before the flush.
        _object->Flush();
        _discontinuity = true;
        return CTransformFilter::BeginFlush();
    }

    HRESULT Receive(IMediaSample* in) override {
        if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA)
            return CTransformFilter::Receive(in);
        if (in->IsDiscontinuity() == S_OK) {
            _object->Discontinuity(0);
            _discontinuity = true;
        }
        REFERENCE_TIME start = 0, end = 0;
        DWORD flags = in->IsSyncPoint() == S_OK ? DMO_INPUT_DATA_BUFFERF_SYNCPOINT : 0;
        const HRESULT timed = in->GetTime(&start, &end);
        if (SUCCEEDED(timed))
            flags |= DMO_INPUT_DATA_BUFFERF_TIME;
        if (timed == S_OK)
            flags |= DMO_INPUT_DATA_BUFFERF_TIMELENGTH;
        ComPtr<IMediaBuffer> input(new SampleBuffer(in));
        HRESULT hr = _object->ProcessInput(0, input.Get(), flags, start, end - start);
        if (hr == DMO_E_NOTACCEPTING) {
            // Output from earlier input is still waiting: take it, then offer the input again.
            hr = DeliverOutput();
            if (FAILED(hr))
                return hr;
            hr = _object->ProcessInput(0, input.Get(), flags, start, end - start);
        }
        if (FAILED(hr))
            return hr;
        return DeliverOutput();
    }

    // What the object still holds comes out before the end goes downstream.
    HRESULT EndOfStream() override {
        if (_object && m_pOutput->IsConnected()) {
            _object->Discontinuity(0);
            const HRESULT hr = DeliverOutput();
            if (FAILED(hr)) {
                NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        return CTransformFilter::EndOfStream();
    }

private:
    // Takes output from the object, one sample at a time, for as long as it says more is waiting.
    HRESULT DeliverOutput() {
        for (;;) {
            IMediaSample* raw = nullptr;
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&raw, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            ComPtr<IMediaSample> out;
            out.Attach(raw);
            out->SetActualDataLength(0);
            ComPtr<IMediaBuffer> output(new SampleBuffer(out.Get()));
            DMO_OUTPUT_DATA_BUFFER result{output.Get(), 0, 0, 0};
            DWORD status = 0;
            hr = _object->ProcessOutput(0, 1, &result, &status);
            if (FAILED(hr))
                return hr;
            const bool more = (result.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE) != 0;
            if (hr == S_FALSE || out->GetActualDataLength() == 0) {
                // An object that claims more but gives nothing would keep us here for ever.
                return S_OK;
            }
            if (result.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIME) {
                REFERENCE_TIME out_start = result.rtTimestamp;
                REFERENCE_TIME out_end = out_start + result.rtTimelength;
                if (result.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH)
                    out->SetTime(&out_start, &out_end);
                else
                    out->SetTime(&out_start, nullptr);
            } else {
                out->SetTime(nullptr, nullptr);
            }
            out->SetSyncPoint((result.dwStatus & DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT) != 0);
            out->SetDiscontinuity(_discontinuity);
            _discontinuity = false;
            hr = m_pOutput->Deliver(out.Get());
            if (hr != S_OK)
                return hr;
            if (!more)
                return S_OK;
        }
    }

    ComPtr<IMediaObject> _object;
    bool _discontinuity = false;  // the next sample delivered says the stream jumped
};

}  // namespace

HRESULT CreateDmoWrapper(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<DmoWrapper>(outer, iid, object);
}

}  // namespace fw::graph

/*
 * Builds the multiplexer in stages: construction, the first pins, the DVD preset, and only then
 * the interface the caller asked for. Joining a graph creates the encoders and keeps plain
 * pointers to them, which QueryInterface uses to forward one encoder interface and leaving the
 * graph uses to remove them.
 */
#include "filters/mpeg/mux/mce_mux.h"

#include <new>

#include "filters/mpeg/mux/output_pin.h"
#include "platform/object/class_factory.h"

namespace fw::mpeg {

HRESULT CreateMceMultiplexerFilter(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // COM allows an aggregated object to be created only through its IUnknown.
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    auto* mux = new (std::nothrow) CMCEMPEGMux(outer, &hr);
    if (!mux)
        return E_OUTOFMEMORY;
    // This temporary reference keeps the object alive during set-up. Its release at the end
    // destroys the object after a failure, or leaves the caller's reference as the only one.
    mux->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = mux->CreateFirstPins();
    if (SUCCEEDED(hr))
        hr = mux->FixToDvd();
    if (SUCCEEDED(hr))
        hr = mux->NonDelegatingQueryInterface(iid, object);
    mux->NonDelegatingRelease();
    return hr;
}

CMCEMPEGMux::CMCEMPEGMux(IUnknown* outer, HRESULT* hr)
    : CMPEGMux("Talverne MCE Multiplexer", outer, CLSID_TalverneMceMultiplexer, hr) {
    OutputPin()->SetBufferCount(25);
}

HRESULT CMCEMPEGMux::FixToDvd() {
    CAutoLock lock(this);
    const HRESULT hr = ApplyPreset(kFamilyProgram, LONG(kSubDvd));
    if (FAILED(hr))
        return hr;
    // Makes ChooseSubformat return the stored preset instead of trying formats on the inputs.
    _preset_fixed = true;
    SetMaxAudio(1);
    SetMce(1);
    return S_OK;
}

HRESULT CMCEMPEGMux::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == ISpecifyPropertyPages::kIid || iid == IGetSetParam::kIid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    const HRESULT hr = CMPEGMux::NonDelegatingQueryInterface(iid, object);
    // The pointer returned belongs to the encoder, a separate COM object, so querying it further
    // does not lead back to the multiplexer.
    if (FAILED(hr) && iid == IID_IVideoEncoder && _video_encoder)
        return _video_encoder->QueryInterface(iid, object);
    return hr;
}

HRESULT CMCEMPEGMux::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    if (!graph) {
        // The encoders must go before the base class call, which clears m_pGraph.
        if (m_pGraph) {
            if (_audio_encoder)
                m_pGraph->RemoveFilter(_audio_encoder);
            if (_video_encoder)
                m_pGraph->RemoveFilter(_video_encoder);
        }
        _audio_encoder = _video_encoder = nullptr;
        return CMPEGMux::JoinFilterGraph(nullptr, name);
    }
    HRESULT hr = CMPEGMux::JoinFilterGraph(graph, name);
    if (FAILED(hr))
        return hr;
    IBaseFilter* present = nullptr;
    // An audio encoder already present under this name means neither encoder is added. Both
    // pointers stay null, so leaving the graph does not remove that filter.
    if (SUCCEEDED(graph->FindFilterByName(kMceAudioEncoderName, &present)) && present) {
        present->Release();
        return hr;
    }
    auto add = [&](REFCLSID clsid, const char16_t* filter_name, IBaseFilter** kept) {
        IBaseFilter* filter = nullptr;
        // An encoder that cannot be created is left out without changing hr.
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                    reinterpret_cast<void**>(&filter))) ||
            !filter)
            return;
        hr = graph->AddFilter(filter, filter_name);
        if (SUCCEEDED(hr))
            *kept = filter;
        // The graph holds the filter from here on.
        filter->Release();
    };
    add(CLSID_TalverneMpaEncoder, kMceAudioEncoderName, &_audio_encoder);
    add(CLSID_TalverneMpeg2Encoder, kMceVideoEncoderName, &_video_encoder);
    return hr;
}

}  // namespace fw::mpeg

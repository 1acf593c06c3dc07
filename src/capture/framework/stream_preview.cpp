/*
 * Creates the filters of a preview graph and sets them up through the interfaces they expose,
 * keeping no state between calls. The two creators turn a failure into false, so a caller can try
 * another filter class. The others query a filter, give up at the first error and hand its HRESULT
 * back.
 */
#include "capture/framework/stream_preview.h"

#include "capture/framework/capture_params.h"
#include "common/codec/params.h"

namespace fw::capture {

bool CreateFilter(EGraphBuilder& graph, EFilter& slot, REFCLSID clsid, const char* name) {
    try {
        return slot.CoCreateInstance(graph, clsid, name, 0);
    } catch (ComException* error) {
        // The exception is thrown as a pointer, so the handler deletes it before the failure
        // becomes a plain false.
        delete error;
        return false;
    }
}

bool CreateMpegVideoDecoder(EGraphBuilder& graph, EFilter& decoder, const char* suite_name) {
    return CreateFilter(graph, decoder, CLSID_SuiteMpegVideoDecoder, suite_name) ||
           CreateFilter(graph, decoder, CLSID_FallbackMpegVideoDecoder, "MPEG Video Decoder");
}

bool DecoderReducesPicture(const EFilter& decoder) {
    ComPtr<IGetSetParam> params;
    return SUCCEEDED(decoder.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())) &&
           params && SUCCEEDED(params->SetParam(18, 1001));
}

HRESULT ReduceWithScaler(const EFilter& scaler, LONG standard) {
    ComPtr<IGetSetParam> params;
    HRESULT hr = scaler.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !params)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    // Sent in this order; the first refusal ends the loop with the earlier values already set. A
    // 525-line standard sends 240 for identifier 106, any other 288.
    for (const auto& [id, value] :
         {std::pair<LONG, LONG>{105, 352}, {106, Is525Line(standard) ? 240 : 288}, {112, 0}, {1, 0}}) {
        hr = params->SetParam(id, value);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT PassAspect(const EFilter& info_changer, LONG aspect_ratio) {
    ComPtr<IInfoChangerAspect> aspect;
    const HRESULT hr =
        info_changer.RawQueryInterface(IInfoChangerAspect::kIid, aspect.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !aspect)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    return aspect_ratio != 0 ? aspect->SetAspect(16, 9) : aspect->SetAspect(4, 3);
}

HRESULT UseRendererClock(EGraphBuilder& graph, const EFilter& renderer) {
    ComPtr<IReferenceClock> clock;
    HRESULT hr = renderer.RawQueryInterface(IReferenceClock::kIid, clock.ReleaseAndGetVoidAddress());
    // A query that succeeds but leaves a null pointer is turned into E_NOINTERFACE, so the clock
    // is never used unset.
    if (FAILED(hr) || !clock)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    ComPtr<IMediaFilter> media;
    hr = graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !media)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    return media->SetSyncSource(clock.Get());
}

}  // namespace fw::capture

#include "filters/audio/registration.h"

#include "common/interfaces/dv_codec.h"

namespace fw::audio {

ComPtr<IFilterMapper2> AudioMapper(HRESULT* hr) {
    ComPtr<IFilterMapper2> mapper;
    *hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                           mapper.ReleaseAndGetVoidAddress());
    return mapper;
}

HRESULT RegisterAuxiliaryFilter(REFCLSID clsid, const char16_t* name, const char16_t* category_name,
                                const REGFILTER2& setup) {
    HRESULT hr = S_OK;
    auto mapper = AudioMapper(&hr);
    if (FAILED(hr))
        return hr;
    hr = mapper->CreateCategory(CLSID_AuxiliaryFilterCategory, kAuxiliaryMerit, category_name);
    if (FAILED(hr))
        return hr;
    return mapper->RegisterFilter(clsid, name, nullptr, &CLSID_AuxiliaryFilterCategory, name, &setup);
}

HRESULT UnregisterAuxiliaryFilter(REFCLSID clsid, const char16_t* name) {
    HRESULT hr = S_OK;
    auto mapper = AudioMapper(&hr);
    if (FAILED(hr))
        return hr;
    return mapper->UnregisterFilter(&CLSID_AuxiliaryFilterCategory, name, clsid);
}

}  // namespace fw::audio

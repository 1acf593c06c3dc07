#include "components/writers/writers_module.h"

#include "platform/graph/graph.h"
#include "platform/graph/stock_filters.h"

namespace fw::writers {

namespace {

// The suite's DV encoder filter, which the video compressor category offers as the DV codec.
constexpr CLSID kDvEncoderFilter = MakeGuid("{D51F4DE6-DB67-4C5A-B2EF-4E12606D655E}");
constexpr const char16_t* kDvCodecName = u"DV Video Encoder";
constexpr DWORD kCodecMerit = 0x200000;

HRESULT RegisterServer() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                                  mapper.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    const REGFILTER2 setup{1, kCodecMerit, 0, {nullptr}};
    return mapper->RegisterFilter(kDvEncoderFilter, kDvCodecName, nullptr, &CLSID_VideoCompressorCategory, nullptr,
                                  &setup);
}

constexpr ClassEntry kClasses[] = {
    {CLSID_MpegFileRenderer, "Talverne MPEG2 File Renderer", &CreateMpegFileRenderer},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
};
const ModuleRecord kModule{"TlvnFileRenderer.ax", kClasses, kEntries};

}  // namespace

HRESULT CreateMpegFileRenderer(IUnknown* outer, REFIID iid, void** object) {
    // The multiplexer hands over finished bytes in order and patches its headers through the pin's
    // stream: the runtime's file writer does exactly that.
    return graph::CreateFileWriter(outer, iid, object);
}

const ModuleRecord& WritersModule() {
    return kModule;
}

}  // namespace fw::writers

#include "filters/dv/filter/dv_module.h"

#include "filters/dv/filter/dv_decoder_filter.h"
#include "filters/dv/filter/dv_encoder_filter.h"
#include "filters/dv/filter/dv_property_pages.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw::dvfilter {
namespace {

constexpr DWORD kMerit = 0x200000;
constexpr const char16_t* kCategoryName = u" Talverne Auxiliary Filters";
constexpr const char16_t* kDecoderName = u"Talverne DV Decoder";
constexpr const char16_t* kEncoderName = u"Talverne DV Encoder";

const ClassEntry kClasses[] = {
    {CLSID_DvDecoderFilter, "Talverne DV Decoder", CreateDvDecoderFilter},
    {CLSID_DvDecoderPage, "DecProp", CreateDvDecoderPage},
    {CLSID_DvEncoderFilter, "Talverne DV Encoder", CreateDvEncoderFilter},
    {CLSID_DvEncoderPage, "EncProp", CreateDvEncoderPage},
    // The system's own DV decoder is this one.
    {CLSID_DVVideoCodec, "DV Video Decoder", CreateDvDecoderFilter},
};

const ModuleRecord kModule{"DvCodecFilter.ax", kClasses, {}};

const GUID kDvSubtypes[] = {
    FourccSubtype(kFourccDvsd), FourccSubtype(kFourccDvsdUpper), FourccSubtype(kFourccMdvf),
    FourccSubtype(kFourccDv25), FourccSubtype(kFourccDv50),      FourccSubtype(kFourccDvh1),
};
const GUID kPictureSubtypes[] = {
    MEDIASUBTYPE_RGB24,         MEDIASUBTYPE_RGB32,         FourccSubtype(kFourccYuy2),
    FourccSubtype(kFourccYuva), FourccSubtype(kFourccUyvy), FourccSubtype(kFourccP420),
    FourccSubtype(kFourccIyuv), FourccSubtype(kFourccP422), FourccSubtype(kFourccP411),
};

template <size_t N>
std::vector<REGPINTYPES> PinTypes(const GUID (&subtypes)[N]) {
    std::vector<REGPINTYPES> types;
    for (const GUID& subtype : subtypes)
        types.push_back({&MEDIATYPE_Video, &subtype});
    return types;
}

// The mapper record of a filter with one input and one output pin of these types.
struct Setup {
    std::vector<REGPINTYPES> in, out;
    REGFILTERPINS pins[2];
    REGFILTER2 filter;
    Setup(std::vector<REGPINTYPES> input, std::vector<REGPINTYPES> output) : in(std::move(input)), out(std::move(output)) {
        pins[0] = {u"I", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, UINT(in.size()), in.data()};
        pins[1] = {u"O", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, UINT(out.size()), out.data()};
        filter.dwVersion = 1;
        filter.dwMerit = kMerit;
        filter.cPins = 2;
        filter.rgPins = pins;
    }
};

// The system's DV decoder takes part in intelligent connection.
graph::FilterRecord StockDecoderRecord() {
    graph::FilterRecord record;
    record.clsid = CLSID_DVVideoCodec;
    record.name = u"DV Video Decoder";
    record.merit = MERIT_NORMAL;
    graph::FilterRecord::Pin in{false, false, false, false, {}};
    for (const GUID& subtype : kDvSubtypes)
        in.types.push_back({MEDIATYPE_Video, subtype});
    graph::FilterRecord::Pin out{true, false, false, false, {}};
    for (const GUID& subtype : kPictureSubtypes)
        out.types.push_back({MEDIATYPE_Video, subtype});
    record.pins = {in, out};
    return record;
}

struct Registration {
    Registration() {
        RegisterModule(kModule);
        graph::RegisterFilterRecord(StockDecoderRecord());
    }
};
const Registration kRegistration;

}  // namespace

const ModuleRecord& DvCodecModule() {
    return kModule;
}

HRESULT DllRegisterServer() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                                  mapper.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    mapper->CreateCategory(CLSID_AuxiliaryFilterCategory, kMerit, kCategoryName);
    const Setup decoder(PinTypes(kDvSubtypes), PinTypes(kPictureSubtypes));
    mapper->RegisterFilter(CLSID_DvDecoderFilter, kDecoderName, nullptr, &CLSID_AuxiliaryFilterCategory, kDecoderName,
                           &decoder.filter);
    const Setup encoder(PinTypes(kPictureSubtypes), PinTypes(kDvSubtypes));
    return mapper->RegisterFilter(CLSID_DvEncoderFilter, kEncoderName, nullptr, &CLSID_AuxiliaryFilterCategory,
                                  kEncoderName, &encoder.filter);
}

HRESULT DllUnregisterServer() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                                  mapper.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    mapper->UnregisterFilter(&CLSID_AuxiliaryFilterCategory, kDecoderName, CLSID_DvDecoderFilter);
    return mapper->UnregisterFilter(&CLSID_AuxiliaryFilterCategory, kEncoderName, CLSID_DvEncoderFilter);
}

}  // namespace fw::dvfilter

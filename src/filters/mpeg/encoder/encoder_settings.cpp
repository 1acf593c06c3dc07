// The video encoder's settings in the filter's registry entry and in a stream.

#include <cstring>
#include <initializer_list>

#include "common/graph/device_lookup.h"
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"
#include "platform/graph/uuids.h"
#include "platform/object/moniker.h"
#include "platform/object/persist.h"

namespace fw::mpeg {
namespace {

using namespace engine_param;

// Carries the encoder's settings between the engine's parameters and two stores: a property bag
// found by the filter's name, keyed by value name, and a stream of bare 32-bit values. Both
// directions go through the filter's Get and Set by engine parameter id. The stream holds neither
// names nor ids, so a value is known only by its position, and ReadFromStream must take the ids in
// the order in which WriteToStream puts them. The file version tells the reader how far an older
// stream goes.
struct RegistryValue {
    const char16_t* name;
    LONG engine_id;
};
// Names match without regard to case; the realtime value is written "Realtime" and read as "RealTime".
constexpr RegistryValue kRegistryValues[] = {
    {u"Bitrate", kPeakRate},     {u"GOPSize", kGopSize},     {u"IPDistance", kPDistance},
    {u"FrameRate", kFrameRate},  {u"QualityLevel", kQuality}, {u"VBR", kVariableRate},
    {u"Search", kSearchRange},   {u"Interlaced", kInterlaced}, {u"MPEG", kMpegVersion},
    {u"TopFieldFirst", kTopFieldFirst}, {u"MinQ", kMinQuantiser}, {u"Realtime", kRealtime},
    {u"OutputFormat", kChroma422}, {u"ClosedGOP", kClosedGop}, {u"AvgBitrate", kAverageRate},
};

// The stream's values, in order.
constexpr LONG kStreamOrder[] = {16, 17, 18, 20, 21, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13,
                                 14, 24, 28, 31, 32, 33, 34, 35, 38, 39, 40, 41, 42, 43, 44, 45};

// Null stands for any failure on the way (no entry, no moniker, no storage), and both callers then
// do nothing, so missing registration leaves the settings as they are.
ComPtr<IPropertyBag> FilterEntryBag() {
    DeviceLookup lookup(CLSID_LegacyAmFilterCategory);
    if (!lookup.FindByName("Talverne MPEG 2 Encoder")) return nullptr;
    ComPtr<IMoniker> moniker;
    if (!lookup.GetMoniker(moniker.ReleaseAndGetAddressOf()) || !moniker) return nullptr;
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::kIid, bag.ReleaseAndGetVoidAddress()))) {
        return nullptr;
    }
    return bag;
}

// Puts the value together byte by byte, lowest first, so the result doesn't depend on the
// machine's byte order: 10 27 00 00 (hex) gives 10000. A stream can report success with fewer
// bytes at its end, hence the count check; *value is written only on full success.
HRESULT ReadLong(IStream* stream, LONG* value) {
    uint8_t bytes[4];
    ULONG read = 0;
    const HRESULT hr = stream->Read(bytes, 4, &read);
    if (FAILED(hr)) return hr;
    if (read != 4) return E_FAIL;
    *value = LONG(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return S_OK;
}

// The shifts work on the unsigned form, so negative values keep their bit pattern: -1 goes out as
// four FF bytes and ReadLong gives back -1.
HRESULT WriteLong(IStream* stream, LONG value) {
    const uint32_t v = uint32_t(value);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes, 4, &written);
    if (FAILED(hr)) return hr;
    return written == 4 ? S_OK : E_FAIL;
}

}  // namespace

void CMPEGRT::LoadRegistrySettings() {
    ComPtr<IPropertyBag> bag = FilterEntryBag();
    if (!bag) return;
    for (const RegistryValue& v : kRegistryValues) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        const char16_t* name = v.engine_id == kRealtime ? u"RealTime" : v.name;
        // A value that is absent or of another type is passed over, and its parameter keeps what
        // it had.
        if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_I4) Set(v.engine_id, value.lVal);
        VariantClear(&value);
    }
}

void CMPEGRT::SaveRegistrySettings() {
    ComPtr<IPropertyBag> bag = FilterEntryBag();
    if (!bag) return;
    for (const RegistryValue& v : kRegistryValues) {
        LONG current = 0;
        // A parameter the engine can't give is left out, so an older value in the bag isn't
        // overwritten with 0.
        if (FAILED(Get(v.engine_id, &current))) continue;
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = current;
        bag->Write(v.name, &value);
    }
}

// Writes 32 values, 128 bytes. Each id gets its slot even if Get leaves the value at 0, since a
// gap would shift all later positions. New ids belong at the end, with a new version step in the
// reader.
HRESULT CMPEGRT::WriteToStream(IStream* stream) {
    for (const LONG id : kStreamOrder) {
        LONG value = 0;
        Get(id, &value);
        const HRESULT hr = WriteLong(stream, value);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Values take effect as they are read, so a stream that breaks off leaves the earlier ones set.
// Version 3 has its own layout of nine values, four of them read only to move past them. Later
// versions share one order and stop at different points: version 6 ends after id 35, version 7
// after id 44.
HRESULT CMPEGRT::ReadFromStream(IStream* stream) {
    const DWORD version = mPS_dwFileVersion;
    auto read_into = [&](std::initializer_list<LONG> ids) -> HRESULT {
        for (const LONG id : ids) {
            LONG value = 0;
            const HRESULT hr = ReadLong(stream, &value);
            if (FAILED(hr)) return hr;
            if (id >= 0) Set(id, value);
        }
        return S_OK;
    };
    constexpr LONG kSkip = -1;
    if (version == 3) return read_into({kSkip, 16, 17, 18, kSkip, 20, 21, kSkip, kSkip});
    HRESULT hr = read_into({16, 17, 18, 20, 21, 1, 2, 3});
    if (FAILED(hr)) return hr;
    if (version <= 4) {
        // The oldest streams hold a fast flag where the quality level now is: not fast is the
        // best level (10000 on the public scale, the engine's 7), fast the lowest.
        LONG q = 0;
        hr = ReadLong(stream, &q);
        if (FAILED(hr)) return hr;
        Set(kQuality, q == 0 ? 7 : 0);
    }
    hr = read_into({6, 7, 8, 9, 10, 11, 12, 13, 14, 24, 28, 31, 32, 33});
    if (FAILED(hr) || version <= 4) return hr;
    hr = read_into({34});
    if (FAILED(hr) || version == 5) return hr;
    hr = read_into({35});
    if (FAILED(hr) || version == 6) return hr;
    hr = read_into({38, 39, 40, 41, 42, 43, 44});
    if (FAILED(hr) || version == 7) return hr;
    return read_into({45});
}

}  // namespace fw::mpeg

#include "filters/audio/pcm_word_filter.h"

#include <cstring>
#include <utility>

#include "filters/audio/registration.h"

namespace fw::audio {
namespace {

constexpr const char16_t* kName = u"Talverne LPCM PCM Transform Filter";

bool IsPcm(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_PCM;
}
bool IsLpcm(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO;
}

// Only 16-bit words can be turned by a byte swap: 20- and 24-bit DVD LPCM packs the low bits of
// several samples together, and swapping it as words makes noise. A type that says nothing of its
// sample size is taken as the usual 16 bits.
bool IsSixteenBit(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_WaveFormatEx || mt.pbFormat == nullptr || mt.cbFormat < sizeof(WAVEFORMATEX))
        return true;
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, mt.pbFormat, sizeof wfx);
    return wfx.wBitsPerSample == 16 || wfx.wBitsPerSample == 0;
}

const ClassEntry kClasses[] = {
    {CLSID_PcmWordFilter, "Talverne LPCM PCM Transform Filter", CreateAudioFilter<PcmWordFilter>},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&PcmWordRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&PcmWordUnregisterServer)},
};
const ModuleRecord kModule{"PcmWordFilter.ax", kClasses, kEntries};

}  // namespace

void SwapWords(std::span<uint8_t> data) {
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        std::swap(data[i], data[i + 1]);
}

HRESULT PcmWordOutputType(const CMediaType& input, CMediaType* output) {
    const bool pcm = IsPcm(input.subtype);
    if (!pcm && !IsLpcm(input.subtype))
        return E_FAIL;
    *output = input;
    output->SetType(&MEDIATYPE_Audio);
    output->SetSubtype(pcm ? &MEDIASUBTYPE_DVD_LPCM_AUDIO : &MEDIASUBTYPE_PCM);
    if (input.Format() != nullptr && input.FormatLength() >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, input.Format(), sizeof wfx);
        wfx.wFormatTag = pcm ? 0 : 1;
        if (!output->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

CUnknown* PcmWordFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new PcmWordFilter(outer, hr);
}

PcmWordFilter::PcmWordFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("PcmWordFilter", outer, CLSID_PcmWordFilter, hr, true) {}

HRESULT PcmWordFilter::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr)
        return E_POINTER;
    if (mt->majortype != MEDIATYPE_Audio && mt->majortype != MEDIATYPE_MPEG2_PES)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsPcm(mt->subtype) && !IsLpcm(mt->subtype))
        return E_FAIL;
    if (!IsSixteenBit(*mt))
        return VFW_E_TYPE_NOT_ACCEPTED;
    _input_is_pcm = IsPcm(mt->subtype);
    _swap = true;
    return S_OK;
}

HRESULT PcmWordFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (direction == PINDIR_INPUT && mt != nullptr) {
        _input_is_pcm = IsPcm(mt->subtype);
        _swap = true;
    }
    return S_OK;
}

HRESULT PcmWordFilter::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return PcmWordOutputType(m_pInput->CurrentMediaType(), mt);
}

HRESULT PcmWordFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The upstream allocator's properties, with at least one buffer.
    return CTransInPlaceFilter::DecideBufferSize(allocator, request);
}

HRESULT PcmWordFilter::Transform(IMediaSample* sample) {
    if (sample == nullptr)
        return E_FAIL;
    AM_MEDIA_TYPE* carried = nullptr;
    bool recognised = true;
    if (sample->GetMediaType(&carried) == S_OK && carried != nullptr) {
        const GUID connected = _input_is_pcm ? MEDIASUBTYPE_PCM : MEDIASUBTYPE_DVD_LPCM_AUDIO;
        const GUID other = _input_is_pcm ? MEDIASUBTYPE_DVD_LPCM_AUDIO : MEDIASUBTYPE_PCM;
        const bool wide = !IsSixteenBit(*carried);
        if (carried->subtype == connected)
            _swap = true;
        else if (carried->subtype == other)
            _swap = false;
        else {
            _swap = false;
            recognised = false;
        }
        DeleteMediaType(carried);
        // A switch to wider samples in mid-stream cannot be turned by a word swap either.
        if (wide && recognised)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (_swap) {
        BYTE* data = nullptr;
        const LONG length = sample->GetActualDataLength();
        if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr && length > 0)
            SwapWords(std::span<uint8_t>(data, size_t(length)));
    }
    if (recognised)
        sample->SetMediaType(nullptr);
    return S_OK;
}

const ModuleRecord& PcmWordModule() {
    return kModule;
}

HRESULT PcmWordRegisterServer() {
    REGFILTER2 setup{};
    setup.dwVersion = 1;
    setup.dwMerit = kAuxiliaryMerit;
    return RegisterAuxiliaryFilter(CLSID_PcmWordFilter, kName, u"Talverne Auxiliary Filters", setup);
}

HRESULT PcmWordUnregisterServer() {
    return UnregisterAuxiliaryFilter(CLSID_PcmWordFilter, kName);
}

}  // namespace fw::audio

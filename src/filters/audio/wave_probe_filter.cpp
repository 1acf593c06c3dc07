/*
 * Relabels AC-3 audio by changing only the media type, while the sample data goes through
 * untouched. The input pin accepts types with a wave format block; once it is connected,
 * GetMediaType derives the single output type from the input's current type through
 * WaveProbeOutputType. The module tables at the top expose the class and the two registration
 * functions, which add the filter to the system's filter mapper and remove it again.
 */
#include "filters/audio/wave_probe_filter.h"

#include <cstring>
#include <string_view>

#include "filters/audio/registration.h"

namespace fw::audio {
namespace {

constexpr const char16_t* kName = u"WaveFormatEx Detective";

const ClassEntry kClasses[] = {
    {CLSID_WaveFormatProbe, "WaveFormatEx Detective", CreateAudioFilter<WaveFormatProbeFilter>},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&WaveProbeRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&WaveProbeUnregisterServer)},
};
const ModuleRecord kModule{"WaveFormatProbeFilter.ax", kClasses, kEntries};

}  // namespace

HRESULT WaveProbeOutputType(const CMediaType& input, CMediaType* output) {
    *output = input;
    // Types without a full WAVEFORMATEX go out as plain copies with S_OK, as do other wave tags;
    // the length test also keeps the memcpy below inside the block.
    if (input.formattype != FORMAT_WaveFormatEx || input.Format() == nullptr ||
        input.FormatLength() < sizeof(WAVEFORMATEX))
        return S_OK;
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, input.Format(), sizeof wfx);
    if (wfx.wFormatTag != kWaveTagAc3)
        return S_OK;
    output->SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    wfx.wFormatTag = 0;
    wfx.wBitsPerSample = 16;
    // Describes the stream as if it were 16-bit PCM: 2 channels at 48000 Hz give a block of 4
    // bytes and 192000 bytes per second.
    wfx.nBlockAlign = WORD(wfx.nChannels * 2);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    // Overwrites just the leading structure in the output's own block, so its length and any extra
    // bytes behind it stay as copied.
    std::memcpy(output->Format(), &wfx, sizeof wfx);
    output->SetVariableSize();
    output->lSampleSize = 0;
    return S_OK;
}

CUnknown* WaveFormatProbeFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new WaveFormatProbeFilter(outer, hr);
}

WaveFormatProbeFilter::WaveFormatProbeFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("WaveFormatProbeFilter", outer, CLSID_WaveFormatProbe, hr, false) {}

CBasePin* WaveFormatProbeFilter::CreatePin(int index) {
    // Both pins are made on the first call, whichever index is asked for, so later calls return
    // the existing ones.
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new CTransInPlaceInputPin("wave probe input", this, &hr, u"WFXInput");
        m_pOutput = new CTransInPlaceOutputPin("wave probe output", this, &hr, u"WFXOutput");
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT WaveFormatProbeFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (pin == nullptr || id == nullptr)
        return E_POINTER;
    *pin = nullptr;
    const std::u16string_view name(id);
    // The ids matched here are "In" and "Out", not the pin names WFXInput and WFXOutput.
    CBasePin* found = name == u"In" ? GetPin(0) : name == u"Out" ? GetPin(1) : nullptr;
    if (found == nullptr)
        return VFW_E_NOT_FOUND;
    *pin = found;
    // The caller receives its own reference and must release it.
    found->AddRef();
    return S_OK;
}

HRESULT WaveFormatProbeFilter::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr)
        return E_POINTER;
    return mt->formattype == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
}

HRESULT WaveFormatProbeFilter::GetMediaType(int position, CMediaType* mt) {
    // The output type depends on the input's, so nothing is offered before the input connects, and
    // only position 0 exists.
    if (position != 0 || m_pInput == nullptr || !m_pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return WaveProbeOutputType(m_pInput->CurrentMediaType(), mt);
}

const ModuleRecord& WaveProbeModule() {
    return kModule;
}

HRESULT WaveProbeRegisterServer() {
    HRESULT hr = S_OK;
    auto mapper = AudioMapper(&hr);
    if (FAILED(hr))
        return hr;
    // A null subtype GUID registers the pins for audio of any subtype.
    const REGPINTYPES any_audio{&MEDIATYPE_Audio, &GUID_NULL};
    const REGFILTERPINS pins[2] = {{u"WFXInput", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, &any_audio},
                                   {u"WFXOutput", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, &any_audio}};
    REGFILTER2 setup{};
    setup.dwVersion = 1;
    setup.dwMerit = 0x400000;
    setup.cPins = 2;
    setup.rgPins = pins;
    return mapper->RegisterFilter(CLSID_WaveFormatProbe, kName, nullptr, nullptr, nullptr, &setup);
}

HRESULT WaveProbeUnregisterServer() {
    HRESULT hr = S_OK;
    auto mapper = AudioMapper(&hr);
    if (FAILED(hr))
        return hr;
    // Category and instance are null here as in the registration, so both calls address the same
    // entry.
    return mapper->UnregisterFilter(nullptr, nullptr, CLSID_WaveFormatProbe);
}

}  // namespace fw::audio

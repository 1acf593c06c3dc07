/*
 * Builds and recognises the planar float type, repacks planes, and gives an output pin seeking
 * that records its start. FloatType and IsFloatBlockType agree on the format, and WaveOf is the
 * one reader of the format block. SeekingOutputPin owns a SeekStartPassThru and points it at the
 * filter's input pin when a seeking interface is asked for, so seeks travel upstream and the start
 * can be read back from the pin.
 */
#include "filters/suite_audio/float_blocks.h"

#include <cstring>

namespace fw::suiteaudio {

CMediaType FloatType(WORD channels, DWORD rate) {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 32;
    // Four bytes per channel: six channels at 48000 Hz give 24 bytes a frame and 1152000 bytes a
    // second.
    f.nBlockAlign = WORD(channels * 4);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&f), sizeof f);
    mt.SetSampleSize(0);
    mt.SetTemporalCompression(FALSE);
    return mt;
}

// On failure the target is left untouched, so callers zero their structure first. Any format
// extension beyond the basic structure is not copied.
bool WaveOf(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* format) {
    if (mt.formattype != FORMAT_WaveFormatEx || mt.pbFormat == nullptr || mt.cbFormat < sizeof(WAVEFORMATEX))
        return false;
    std::memcpy(format, mt.pbFormat, sizeof(WAVEFORMATEX));
    return true;
}

bool IsFloatBlockType(const AM_MEDIA_TYPE& mt) {
    WAVEFORMATEX f{};
    return mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_PCM && WaveOf(mt, &f) &&
           f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 32 && f.nChannels >= 1 && f.nChannels <= 8 &&
           f.nSamplesPerSec > 0;
}

bool CarriesStereoOnly(const float* planes, int frames, int channels) {
    constexpr uint32_t kMarkerBits = 0x4EA6A88B;
    if (channels != 6 || frames < 1)
        return false;
    uint32_t bits = 0;
    // The bits are copied and compared as an integer, which makes the match exact and avoids float
    // comparison.
    std::memcpy(&bits, planes + size_t(3) * size_t(frames), sizeof bits);
    return bits == kMarkerBits;
}

void PackPlanes(const float* planes, int stride, int channels, int frames, float* out) {
    // Closes the distance between planes from stride to frames: with stride 1024 and 1000 frames,
    // plane 1 moves from offset 1024 to 1000.
    for (int c = 0; c < channels; ++c)
        std::memcpy(out + size_t(c) * size_t(frames), planes + size_t(c) * size_t(stride), size_t(frames) * sizeof(float));
}

SeekStartPassThru::SeekStartPassThru(const char* name, IUnknown* outer, IPin* input_pin)
    : CPosPassThru(name, outer, nullptr, input_pin) {}

HRESULT SeekStartPassThru::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
    const HRESULT hr = CPosPassThru::SetPositions(current, current_flags, stop, stop_flags);
    // A refused seek leaves the remembered start alone, as does a call that does not position the
    // start.
    if (SUCCEEDED(hr) && current != nullptr) {
        switch (current_flags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
            _seek_start = *current;
            break;
        case AM_SEEKING_RelativePositioning:
            _seek_start = _seek_start.load() + *current;
            break;
        default:
            break;
        }
    }
    return hr;
}

SeekingOutputPin::SeekingOutputPin(const char* object_name, CTransformFilter* filter, HRESULT* hr, LPCWSTR name)
    : CTransformOutputPin(object_name, filter, hr, name),
      _seeking(new SeekStartPassThru("seek start pass-through", nullptr, nullptr)) {
    // The pin's own reference, given up in the destructor; it keeps the object alive between
    // queries.
    _seeking->NonDelegatingAddRef();
}

SeekingOutputPin::~SeekingOutputPin() {
    _seeking->NonDelegatingRelease();
}

HRESULT SeekingOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMediaPosition::kIid || iid == IMediaSeeking::kIid) {
        // Set at each query because the constructor passed a null pin.
        _seeking->SetPin(m_pTransformFilter->m_pInput);
        return _seeking->NonDelegatingQueryInterface(iid, object);
    }
    return CTransformOutputPin::NonDelegatingQueryInterface(iid, object);
}

}  // namespace fw::suiteaudio

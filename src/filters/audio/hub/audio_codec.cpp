/*
 * Chooses decoders, encoders and output formats for an audio filter that takes MPEG audio, AC-3,
 * LPCM or PCM and delivers PCM, MPEG audio, AC-3 or AC-3 bursts for S/PDIF. DescribeType reduces
 * an input type to a description; ConfigureOutput joins that with the settings, sets up the
 * conversion and gives the output pin its new type. SetParam changes a setting and runs
 * ConfigureOutput again, going back to the old format if that fails. While S/PDIF is active,
 * descriptions are merely stored until it ends. The settings and the decoders' own states are
 * saved to a stream in a fixed order.
 */
#include "filters/audio/hub/audio_codec.h"

#include <bit>
#include <cstring>

#include "common/interfaces/ac3_codec.h"
#include "platform/graph/errors.h"
#include "platform/graph/graph.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"

namespace fw::audiohub {
namespace {

// Size of a packed WAVEFORMATEX, cbSize included; the longer wave structures begin with these
// bytes.
constexpr size_t kWaveBytes = 18;
constexpr uint32_t kLfeBit = 0x8;

// Ties a layout code to its channel count and WAVEFORMATEXTENSIBLE speaker mask: 135 is 0x3F
// (front left and right, centre, LFE, back left and right), while 4 is 0x103 with a single back
// centre.
struct CodeEntry {
    uint32_t code;
    int channels;
    uint32_t mask;
};
constexpr CodeEntry kCodes[] = {
    {0, 2, 0x3},     {1, 1, 0x4},     {2, 2, 0x3},     {3, 3, 0x7},     {4, 3, 0x103},
    {5, 4, 0x107},   {6, 4, 0x33},    {7, 5, 0x37},    {129, 2, 0xC},   {130, 3, 0xB},
    {131, 4, 0xF},   {132, 4, 0x10B}, {133, 5, 0x10F}, {134, 5, 0x3B},  {135, 6, 0x3F},
};

const CodeEntry* FindCode(uint32_t code) {
    for (const CodeEntry& e : kCodes)
        if (e.code == code) return &e;
    return nullptr;
}

// Copies the value out, because a format block is raw bytes that need not be aligned for T. It
// reads sizeof(T) bytes, so the caller checks the length first.
template <class T>
T ReadAs(const void* bytes) {
    T value{};
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void SetAudioType(CMediaType* mt, const GUID& subtype, const void* format, size_t bytes, ULONG sample_size) {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&subtype);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetTemporalCompression(FALSE);
    mt->SetSampleSize(sample_size);
    mt->SetFormat(static_cast<const BYTE*>(format), ULONG(bytes));
}

// IEC 61937 bursts of AC-3 frames, carried as 48 kHz stereo PCM.
CMediaType SpdifType() {
    WAVEFORMATEX spdif{};
    // The tag says AC-3 while the subtype is PCM, and the figures are those of plain 16-bit
    // stereo: 48000 x 4 = 192000 bytes a second. The sample size is one whole burst.
    spdif.wFormatTag = kWaveAc3;
    spdif.nChannels = 2;
    spdif.nSamplesPerSec = 48000;
    spdif.nAvgBytesPerSec = 192000;
    spdif.nBlockAlign = 4;
    spdif.wBitsPerSample = 16;
    CMediaType mt;
    SetAudioType(&mt, MEDIASUBTYPE_PCM, &spdif, kWaveBytes, ULONG(kSpdifBurstBytes));
    return mt;
}

// Vouches for the first 18 bytes and no more; readers of the longer wave structures test cbFormat
// again.
bool HasWave(const CMediaType* mt) {
    return mt->formattype == FORMAT_WaveFormatEx && mt->pbFormat != nullptr && mt->cbFormat >= kWaveBytes;
}

}  // namespace

int ChannelsOfCode(uint32_t code) {
    const CodeEntry* e = FindCode(code);
    return e ? e->channels : 1;
}

// An unknown code has no speaker positions, although ChannelsOfCode counts it as one channel.
uint32_t MaskOfCode(uint32_t code) {
    const CodeEntry* e = FindCode(code);
    return e ? e->mask : 0;
}

// Picks one usual layout for each count, since a count alone does not place the speakers: 4
// becomes L, R, C, S (code 5) and 6 becomes 135. Counts above 6 fall back to mono, as 1 does.
uint32_t CodeFromChannels(int channels) {
    switch (channels) {
        case 0: return 0;
        case 2: return 2;
        case 3: return 3;
        case 4: return 5;
        case 5: return 7;
        case 6: return 135;
        default: return 1;
    }
}

// Counts the speakers without LFE and lets the centre bit decide between layouts of equal size.
// 0x3F has five besides LFE, so 7 + 128 = 135; 0x33 has four and no centre, so 6. Which surround
// positions are set makes no difference.
uint32_t CodeFromMask(uint32_t mask) {
    const bool centre = (mask & 0x4) != 0;
    uint32_t code;
    switch (std::popcount(mask & ~kLfeBit)) {
        case 2: code = 2; break;
        case 3: code = centre ? 3 : 4; break;
        case 4: code = centre ? 5 : 6; break;
        case 5: code = 7; break;
        default: code = 1; break;
    }
    return (mask & kLfeBit) ? code + 128 : code;
}

WAVEFORMATEX _tagWavDesc::Wave() const { return ReadAs<WAVEFORMATEX>(input); }

// Compares every field but the reserved one, which carries no meaning.
bool SameFormat(const MixlaneFormat& a, const MixlaneFormat& b) {
    return a.wfx.wFormatTag == b.wfx.wFormatTag && a.wfx.nChannels == b.wfx.nChannels &&
           a.wfx.nSamplesPerSec == b.wfx.nSamplesPerSec && a.wfx.nAvgBytesPerSec == b.wfx.nAvgBytesPerSec &&
           a.wfx.nBlockAlign == b.wfx.nBlockAlign && a.wfx.wBitsPerSample == b.wfx.wBitsPerSample &&
           a.wfx.cbSize == b.wfx.cbSize && a.layout == b.layout;
}

// The raw comparison relies on DescribeType clearing the description first: an 18-byte format then
// leaves zeros, not leftovers, in the rest of the input block.
bool operator==(const _tagWavDesc& a, const _tagWavDesc& b) {
    return std::memcmp(a.input, b.input, sizeof a.input) == 0 && a.surround == b.surround && SameFormat(a.pcm, b.pcm);
}

CAudioCodec::CAudioCodec(IUnknown* outer, HRESULT* hr)
    : CStrmFltr("Talverne Audio Codec", outer, CLSID_TalverneAudioCodec), CPersistStream(outer, hr) {}

CAudioCodec::~CAudioCodec() {
    // Runs while the codec objects are still held, since members are released after the
    // destructor's body.
    CloseStream();
}

HRESULT CAudioCodec::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IGetSetParam::kIid) return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid) return GetInterface(static_cast<IPersistStream*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CAudioCodec::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_MonitorProp);
}

// ---- codec objects ----

ComPtr<tlvnSeqCD::IStreamTrans> CAudioCodec::CreateObject(REFCLSID clsid) {
    ComPtr<tlvnSeqCD::IStreamTrans> object;
    // A failure gives an empty pointer, which the callers store as it is, so the next request
    // tries to create the object again.
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, tlvnSeqCD::IStreamTrans::kIid,
                                object.ReleaseAndGetVoidAddress()))) {
        return {};
    }
    return object;
}

// Creates the decoder on first use and keeps it. The lock stops two threads from creating one
// each. The returned pointer is borrowed from the member, and null means that the object could not
// be created.
tlvnSeqCD::IStreamTrans* CAudioCodec::MpegDecoder() {
    CAutoLock guard(&_objects_lock);
    if (!_mpeg_decoder) _mpeg_decoder = CreateObject(CLSID_TalverneMpaDecoder);
    return _mpeg_decoder.Get();
}

tlvnSeqCD::IStreamTrans* CAudioCodec::Ac3Decoder() {
    CAutoLock guard(&_objects_lock);
    if (!_ac3_decoder) _ac3_decoder = CreateObject(CLSID_Ac3DecoderObject);
    return _ac3_decoder.Get();
}

// Anything but MPEG is taken as AC-3, so PCM must be ruled out before the call. One or two
// channels use the stereo encoder, three or more the multichannel one, and each kind has its own
// slot.
tlvnSeqCD::IStreamTrans* CAudioCodec::Encoder(WORD format, int channels) {
    CAutoLock guard(&_objects_lock);
    ComPtr<tlvnSeqCD::IStreamTrans>* slot;
    CLSID clsid;
    if (format == kWaveMpeg) {
        slot = &_mpeg_encoder;
        clsid = CLSID_TalverneMpaEncoder;
    } else if (channels < 3) {
        slot = &_stereo_ac3_encoder;
        clsid = CLSID_StereoAc3Encoder;
    } else {
        slot = &_multichannel_ac3_encoder;
        clsid = CLSID_MultichannelAc3Encoder;
    }
    if (!*slot) *slot = CreateObject(clsid);
    return slot->Get();
}

// ---- types ----

HRESULT CAudioCodec::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    if (mt->majortype == MEDIATYPE_Audio) {
        if (!HasWave(mt)) return VFW_E_TYPE_NOT_ACCEPTED;
        const auto wave = ReadAs<WAVEFORMATEX>(mt->pbFormat);
        if (mt->subtype == MEDIASUBTYPE_MPEG2_AUDIO || mt->subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
            mt->subtype == MEDIASUBTYPE_MPEG1Payload) {
            // Acceptance depends on the decoder really being there, so merely asking about a type
            // may create it.
            return wave.wFormatTag == kWaveMpeg && MpegDecoder() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        if (mt->subtype == MEDIASUBTYPE_PCM) {
            bool pcm = wave.wFormatTag == WAVE_FORMAT_PCM;
            // An extensible format hides its real coding in SubFormat, which may be read only once
            // the block is known to be long enough.
            if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE && mt->cbFormat >= sizeof(WAVEFORMATEXTENSIBLE))
                pcm = ReadAs<WAVEFORMATEXTENSIBLE>(mt->pbFormat).SubFormat == MEDIASUBTYPE_PCM;
            return pcm && wave.wBitsPerSample == 16 && wave.nChannels >= 1 && wave.nChannels < 7 ? S_OK
                                                                                                 : VFW_E_TYPE_NOT_ACCEPTED;
        }
        if (mt->subtype == MEDIASUBTYPE_DOLBY_AC3) {
            // AC-3 at 48 kHz can pass through as S/PDIF bursts if the connected pin takes them,
            // and then no decoder is needed. In every other case one has to exist.
            _tagWavDesc desc{};
            if (SUCCEEDED(DescribeType(mt, &desc)) && desc.Wave().nSamplesPerSec == 48000 && SpdifAccepted())
                return S_OK;
            return Ac3Decoder() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // DVD packs may come without a wave format, so the subtype alone decides; DescribeType fills
    // in defaults.
    if (mt->majortype == MEDIATYPE_DVD_ENCRYPTED_PACK) {
        if (mt->subtype == MEDIASUBTYPE_MPEG2_AUDIO) return MpegDecoder() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        if (mt->subtype == MEDIASUBTYPE_DOLBY_AC3)
            return SpdifAccepted() || Ac3Decoder() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        if (mt->subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO) return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

// Fills the description with the source's own format bytes, the PCM format it decodes to, and the
// detected surround mode. The caller's description is cleared first, even when the type is then
// refused.
HRESULT CAudioCodec::DescribeType(const CMediaType* mt, _tagWavDesc* desc) {
    *desc = _tagWavDesc{};
    WAVEFORMATEX wave{};
    if (mt->majortype == MEDIATYPE_Audio) {
        if (!HasWave(mt)) return VFW_E_TYPE_NOT_ACCEPTED;
        wave = ReadAs<WAVEFORMATEX>(mt->pbFormat);
        if (wave.wFormatTag == kWaveMpeg) {
            // The whole MPEG structure is copied below, so 18 bytes are not enough here.
            if (mt->cbFormat < sizeof(MPEG1WAVEFORMAT)) return VFW_E_TYPE_NOT_ACCEPTED;
            std::memcpy(desc->input, mt->pbFormat, sizeof desc->input);
            desc->pcm.layout = CodeFromChannels(wave.nChannels);
        } else if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
            if (mt->cbFormat < sizeof(WAVEFORMATEXTENSIBLE)) return VFW_E_TYPE_NOT_ACCEPTED;
            const auto ext = ReadAs<WAVEFORMATEXTENSIBLE>(mt->pbFormat);
            // Stored as a plain PCM wave; the channel mask lives on in the layout code.
            wave.wFormatTag = WAVE_FORMAT_PCM;
            wave.cbSize = 0;
            std::memcpy(desc->input, &wave, kWaveBytes);
            desc->pcm.layout = CodeFromMask(ext.dwChannelMask);
        } else {
            // Any other tag is taken as AC-3, which covers sources that leave it 0, as the AC-3
            // type built in ConfigureOutput does.
            if (wave.wFormatTag != WAVE_FORMAT_PCM) wave.wFormatTag = kWaveAc3;
            std::memcpy(desc->input, &wave, kWaveBytes);
            desc->pcm.layout = CodeFromChannels(wave.nChannels);
        }
    } else if (mt->majortype == MEDIATYPE_DVD_ENCRYPTED_PACK) {
        // Defaults for packs without a wave format; a given one replaces just the rate and the
        // channel count further down.
        wave.nSamplesPerSec = 48000;
        wave.wBitsPerSample = 16;
        if (mt->subtype == MEDIASUBTYPE_MPEG2_AUDIO) {
            wave.wFormatTag = kWaveMpeg;
            wave.nChannels = 2;
            wave.cbSize = 22;
        } else if (mt->subtype == MEDIASUBTYPE_DOLBY_AC3) {
            wave.wFormatTag = kWaveAc3;
            wave.nChannels = 6;
        } else {
            wave.wFormatTag = kWaveLpcm;
            wave.nChannels = 2;
        }
        if (HasWave(mt)) {
            const auto given = ReadAs<WAVEFORMATEX>(mt->pbFormat);
            wave.nSamplesPerSec = given.nSamplesPerSec;
            wave.nChannels = given.nChannels;
        }
        wave.nBlockAlign = WORD(2 * wave.nChannels);
        wave.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
        if (wave.wFormatTag == kWaveMpeg) {
            // Stands in for the header fields that a pack type does not give: Layer II, 224
            // kbit/s, joint stereo. The 22 in cbSize is the structure's 40 bytes less the 18 of
            // the wave.
            MPEG1WAVEFORMAT mpeg{};
            mpeg.wfx = wave;
            mpeg.fwHeadLayer = 2;
            mpeg.dwHeadBitrate = 224000;
            mpeg.fwHeadMode = 2;
            mpeg.fwHeadModeExt = 1;
            std::memcpy(desc->input, &mpeg, sizeof mpeg);
        } else {
            std::memcpy(desc->input, &wave, kWaveBytes);
        }
        desc->pcm.layout = CodeFromChannels(wave.nChannels);
    } else {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Later steps divide by the rate and the frame size, so neither may be zero.
    if (wave.nChannels == 0 || wave.nSamplesPerSec == 0) return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX pcm = wave;
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.cbSize = 0;
    // Compressed formats often give no sample size. With 16 bits, six channels make frames of 16 /
    // 8 x 6 = 12 bytes.
    if (pcm.wBitsPerSample == 0) pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = WORD(pcm.wBitsPerSample / 8 * pcm.nChannels);
    pcm.nAvgBytesPerSec = pcm.nBlockAlign * pcm.nSamplesPerSec;
    desc->pcm.wfx = pcm;
    // The detected mode, used while the surround setting is 0: 1 below four channels, 2 from four
    // on.
    desc->surround = wave.nChannels < 4 ? 1 : 2;
    return S_OK;
}

// The chosen wave format counts only while fixed output is on; otherwise the filter delivers PCM.
WORD CAudioCodec::DeliveredFormat() const {
    return _settings.fix_output ? WORD(_settings.wave_format) : kWavePcm;
}

WAVEFORMATEX CAudioCodec::OutputWave() const { return ReadAs<WAVEFORMATEX>(_out_format); }

// First builds the wanted format in local variables, so that a refusal up to the conversion step
// leaves the members as they were, then applies the conversion and passes the new type to the
// output pin. Without fixed output the PCM of the source is delivered with its rate and layout
// unchanged.
HRESULT CAudioCodec::ConfigureOutput(const _tagWavDesc& desc) {
    MixlaneFormat out_pcm{};
    uint8_t out_format[40]{};
    if (_settings.fix_output) {
        const uint32_t code = uint32_t(_settings.channel_code);
        const int channels = ChannelsOfCode(code);
        out_pcm.wfx = PcmWaveFormat(DWORD(_settings.sample_rate), 16, WORD(channels));
        out_pcm.layout = code;
        // While the filter runs, the output may not move to another format tag. A tag of 0 means
        // that no format has been set yet and counts as PCM.
        if (IsActive() && WORD(_settings.wave_format) != OutputWave().wFormatTag &&
            !(OutputWave().wFormatTag == 0 && _settings.wave_format == kWavePcm)) {
            return E_FAIL;
        }
        // The compressed formats take over the block align now in force, as none is worked out
        // here.
        const WORD current_align = OutputWave().nBlockAlign;
        switch (WORD(_settings.wave_format)) {
            case kWavePcm:
                std::memcpy(out_format, &out_pcm.wfx, kWaveBytes);
                break;
            case kWaveMpeg: {
                MPEG1WAVEFORMAT mpeg{};
                mpeg.wfx.wFormatTag = kWaveMpeg;
                mpeg.wfx.nChannels = WORD(channels);
                mpeg.wfx.nSamplesPerSec = DWORD(_settings.sample_rate);
                mpeg.wfx.nBlockAlign = current_align;
                mpeg.wfx.nAvgBytesPerSec = DWORD(_settings.bit_rate / 8);
                mpeg.wfx.cbSize = 22;
                mpeg.fwHeadLayer = 2;
                mpeg.dwHeadBitrate = DWORD(_settings.bit_rate);
                // Setting 2 asks for plain stereo and 1 for joint stereo. With 0 the source
                // decides: a six-channel source has detected mode 2 and so gets plain stereo.
                const bool plain_stereo =
                    _settings.surround == 2 || (_settings.surround != 1 && desc.surround == 2);
                // These are the MPEG1WAVEFORMAT head modes: 8 for a single channel, 1 for stereo,
                // 2 for joint stereo.
                mpeg.fwHeadMode = code == 1 ? 8 : (plain_stereo ? 1 : 2);
                mpeg.fwHeadModeExt = 1;
                mpeg.fwHeadFlags = _settings.mpeg_crc ? 8 : 0;
                std::memcpy(out_format, &mpeg, sizeof mpeg);
                break;
            }
            case kWaveAc3: {
                WAVEFORMATEX ac3{};
                ac3.wFormatTag = kWaveAc3;
                ac3.nChannels = WORD(channels);
                ac3.nSamplesPerSec = DWORD(_settings.sample_rate);
                ac3.nBlockAlign = current_align;
                ac3.nAvgBytesPerSec = DWORD(_settings.bit_rate / 8);
                std::memcpy(out_format, &ac3, kWaveBytes);
                break;
            }
            default:
                return E_FAIL;
        }
    } else {
        out_pcm = desc.pcm;
        std::memcpy(out_format, &out_pcm.wfx, kWaveBytes);
    }

    // Bursts are already going out in a PCM type, so the pin keeps it and no conversion is
    // applied. The stored description lets SetParam build the normal output when S/PDIF is
    // switched off.
    if (_spdif_active) {
        if (ReadAs<WAVEFORMATEX>(out_format).wFormatTag != kWavePcm) return E_FAIL;
        _desc = desc;
        _spdif_stored = desc;
        _out_pcm = out_pcm;
        std::memcpy(_out_format, out_format, sizeof out_format);
        return S_OK;
    }

    // Must be worked out before _desc is overwritten. It is false when the caller passes _desc
    // itself, as Reconfigure does, so a change of settings alone shows up just in the formats
    // handed to ApplyConversion.
    const bool changed = !(desc == _desc);
    _desc = desc;
    HRESULT hr = ApplyConversion(out_pcm, out_format, changed);
    // The output format stands as it is, so the pin needs no new type.
    if (hr == kStrmNothingToDo) return S_OK;
    if (FAILED(hr)) return hr;

    const WAVEFORMATEX wave = OutputWave();
    CMediaType mt;
    // A plain wave cannot say where more than two channels belong, so the extensible form adds the
    // speaker mask, 0x3F for code 135. Its 22 extra bytes are 40 less 18.
    if (wave.wFormatTag == kWavePcm && wave.nChannels > 2) {
        WAVEFORMATEXTENSIBLE ext{};
        ext.Format = wave;
        ext.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        ext.Format.cbSize = 22;
        ext.Samples.wValidBitsPerSample = wave.wBitsPerSample;
        ext.dwChannelMask = MaskOfCode(_out_pcm.layout);
        ext.SubFormat = MEDIASUBTYPE_PCM;
        SetAudioType(&mt, MEDIASUBTYPE_PCM, &ext, sizeof ext, wave.nBlockAlign);
    } else if (wave.wFormatTag == kWavePcm) {
        SetAudioType(&mt, MEDIASUBTYPE_PCM, &wave, kWaveBytes, wave.nBlockAlign);
    } else if (wave.wFormatTag == kWaveMpeg) {
        SetAudioType(&mt, MEDIASUBTYPE_MPEG1Payload, _out_format, sizeof(MPEG1WAVEFORMAT), wave.nBlockAlign);
    } else {
        WAVEFORMATEX ac3 = wave;
        // The type sent downstream carries tag 0, while _out_format keeps the AC-3 tag that
        // OutputWave and the running check above compare.
        ac3.wFormatTag = 0;
        SetAudioType(&mt, MEDIASUBTYPE_DOLBY_AC3, &ac3, kWaveBytes, wave.nBlockAlign);
    }
    return FAILED(Output()->ChangeMediaType(&mt)) ? E_FAIL : S_OK;
}

// The connection is tested before the connected pin is asked. QueryAccept answers S_FALSE, a
// success code, when it refuses, so the result has to be S_OK exactly.
bool CAudioCodec::SpdifAccepted() {
    if (!_settings.spdif || !IsOutputConnected() || DeliveredFormat() != kWavePcm) return false;
    const CMediaType mt = SpdifType();
    return Output()->GetConnected()->QueryAccept(&mt) == S_OK;
}

// Changes nothing in the filter until the output pin has taken the burst type; false therefore
// means that the normal conversion still stands. Once it is taken, the converter, decoder and
// encoder are closed, as the bursts bypass them.
bool CAudioCodec::TrySpdif(const _tagWavDesc& desc, bool check_rate) {
    if (!_settings.spdif || Output() == nullptr) return false;
    if (check_rate && desc.Wave().nSamplesPerSec != 48000) return false;
    if (DeliveredFormat() != kWavePcm) return false;
    const CMediaType mt = SpdifType();
    if (FAILED(Output()->ChangeMediaType(&mt))) return false;
    _spdif_active = true;
    _spdif_stored = desc;
    CloseConverter();
    CloseDecoder();
    CloseEncoder();
    return true;
}

// ---- settings ----

HRESULT CAudioCodec::SetParam(LONG id, LONG value) {
    // Reconfigure needs the old values if the output refuses the new ones.
    const Settings before = _settings;
    switch (id) {
        case kParamSpdif: {
            // S/PDIF cannot be switched off while the filter is running.
            if (value == 0 && _spdif_active && IsActive()) return kStrmNothingToDo;
            _settings.spdif = value != 0;
            SetDirty(TRUE);
            if (!IsInputConnected()) return S_OK;
            // Held so that the switch does not fall in the middle of a sample being processed.
            CAutoLock streaming(&InPin()->StreamingLock());
            if (_settings.spdif && !_spdif_active) {
                // The rate is checked for ordinary input but not in pack mode.
                TrySpdif(_desc, Input()->PackMode() == false);
            } else if (!_settings.spdif && _spdif_active) {
                // Cleared first: with the flag still set, ConfigureOutput would take its S/PDIF
                // branch, store the description and leave the burst type in place.
                _spdif_active = false;
                ConfigureOutput(_spdif_stored);
            }
            return S_OK;
        }
        case kParamFixOutput: _settings.fix_output = value != 0; break;
        // Kept to 16 bits, the width of a format tag and of this field in the saved stream.
        case kParamWaveFormat: _settings.wave_format = LONG(uint16_t(value)); break;
        case kParamSampleRate: _settings.sample_rate = value; break;
        case kParamChannelCode:
            // Code 0, dual mono, is not offered as an output layout.
            if (value == 0) return E_INVALIDARG;
            _settings.channel_code = value;
            break;
        // Three ids share one stored rate, so setting any of them changes what the others read
        // back.
        case kParamBitRate:
        case kParamMpegBitRate:
        case kParamAc3BitRate: _settings.bit_rate = value; break;
        case kParamMpegCrc: _settings.mpeg_crc = value; break;
        case kParamMpegFlag: _settings.mpeg_flag = value != 0; break;
        case kParamAc3DynRange: _settings.drc1 = value; break;
        case kParamAc3DynRange2: _settings.drc2 = value; break;
        case kParamAc3WordOrder: _settings.word_order = value != 0; break;
        case kParamSurroundMode:
            if (value < 0 || value > 2) return E_INVALIDARG;
            if (value == _settings.surround) return S_OK;
            _settings.surround = value;
            break;
        case kParamReadOnly:
        case kParamAc3DualMono: return E_INVALIDARG;
        default: {
            // Ids unknown to the filter go to the decoders that exist already; the members are
            // used directly, so none is created just to receive a value. One S_OK from either is
            // enough.
            tlvnSeqCD::IStreamTrans* mpeg = _mpeg_decoder.Get();
            tlvnSeqCD::IStreamTrans* ac3 = _ac3_decoder.Get();
            const HRESULT a = mpeg ? mpeg->SetParam(id, value) : kStrmNothingToDo;
            const HRESULT b = ac3 ? ac3->SetParam(id, value) : kStrmNothingToDo;
            if (FAILED(a) && FAILED(b)) return E_INVALIDARG;
            if (a != S_OK && b != S_OK) return a;
            SetDirty(TRUE);
            return S_OK;
        }
    }
    SetDirty(TRUE);
    return Reconfigure(before);
}

// A new value acts at once only with fixed output and a connected input; otherwise it is stored
// for a later configuration. The streaming lock keeps samples out while the conversion is
// replaced.
HRESULT CAudioCodec::Reconfigure(const Settings& before) {
    if (!_settings.fix_output || !IsInputConnected()) return S_OK;
    CAutoLock streaming(&InPin()->StreamingLock());
    // Bursts need a PCM output, so choosing a compressed format while stopped turns S/PDIF off.
    if (_settings.spdif && _settings.wave_format != kWavePcm && !IsActive()) {
        _settings.spdif = 0;
        _spdif_active = false;
    }
    if (SUCCEEDED(ConfigureOutput(_desc))) return S_OK;
    // Puts back the four fields that choose the output format; a bit rate or CRC value stays.
    // ConfigureOutput then runs again, because the failed attempt may already have altered the
    // conversion.
    _settings.fix_output = before.fix_output;
    _settings.wave_format = before.wave_format;
    _settings.sample_rate = before.sample_rate;
    _settings.channel_code = before.channel_code;
    ConfigureOutput(_desc);
    return E_INVALIDARG;
}

HRESULT CAudioCodec::GetParam(LONG id, LONG* value) {
    if (value == nullptr) return E_POINTER;
    switch (id) {
        case kParamSpdif: *value = _settings.spdif ? 1 : 0; return S_OK;
        case kParamFixOutput: *value = _settings.fix_output ? 1 : 0; return S_OK;
        case kParamWaveFormat: *value = LONG(uint16_t(_settings.wave_format)); return S_OK;
        case kParamSampleRate: *value = _settings.sample_rate; return S_OK;
        case kParamChannelCode: *value = _settings.channel_code; return S_OK;
        case kParamBitRate:
        case kParamMpegBitRate:
        case kParamAc3BitRate: *value = _settings.bit_rate; return S_OK;
        case kParamMpegCrc: *value = _settings.mpeg_crc; return S_OK;
        case kParamMpegFlag: *value = _settings.mpeg_flag; return S_OK;
        case kParamAc3DynRange: *value = _settings.drc1; return S_OK;
        case kParamAc3DynRange2: *value = _settings.drc2; return S_OK;
        case kParamAc3WordOrder: *value = _settings.word_order; return S_OK;
        // A setting of 0 reads back as the mode detected from the input, so the stored 0 itself is
        // not visible here.
        case kParamSurroundMode: *value = _settings.surround != 0 ? _settings.surround : _desc.surround; return S_OK;
        case kParamReadOnly: *value = _settings.read_only; return S_OK;
        default: break;
    }
    // Other ids are answered by the first existing decoder that knows them, MPEG before AC-3.
    if (_mpeg_decoder && SUCCEEDED(_mpeg_decoder->GetParam(id, value))) return S_OK;
    if (_ac3_decoder && SUCCEEDED(_ac3_decoder->GetParam(id, value))) return S_OK;
    return E_INVALIDARG;
}

// ---- saved state ----

namespace {

// A stream may report success after writing fewer bytes than asked, so a short write is turned
// into an error.
HRESULT WriteBytes(IStream* stream, const void* data, ULONG n) {
    ULONG written = 0;
    const HRESULT hr = stream->Write(data, n, &written);
    return FAILED(hr) ? hr : (written == n ? S_OK : STG_E_WRITEFAULT);
}

// Reaching the end early counts as an error too, so callers do not use a buffer that is half
// filled.
HRESULT ReadBytes(IStream* stream, void* data, ULONG n) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(data, n, &read);
    return FAILED(hr) ? hr : (read == n ? S_OK : STG_E_READFAULT);
}

// Low byte first whatever the machine: 0x00010203 is stored as 03 02 01 00, and Read32 puts it
// together the same way.
HRESULT Write32(IStream* stream, LONG value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return WriteBytes(stream, b, 4);
}

// The target keeps its value when the read fails.
HRESULT Read32(IStream* stream, LONG* value) {
    uint8_t b[4];
    const HRESULT hr = ReadBytes(stream, b, 4);
    if (SUCCEEDED(hr)) *value = LONG(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return hr;
}

// Writes 1 and the object's own state, or just 0 when there is no object or it cannot be saved.
// ReadFromStream uses this word to know whether a state follows.
HRESULT SaveObject(IStream* stream, tlvnSeqCD::IStreamTrans* object) {
    ComPtr<IPersistStream> persist;
    if (object == nullptr ||
        FAILED(object->QueryInterface(IPersistStream::kIid, persist.ReleaseAndGetVoidAddress()))) {
        return Write32(stream, 0);
    }
    HRESULT hr = Write32(stream, 1);
    return FAILED(hr) ? hr : persist->Save(stream, TRUE);
}

// A missing object has to be an error: the state was written without its length, so it cannot be
// skipped to reach what follows.
HRESULT LoadObject(IStream* stream, tlvnSeqCD::IStreamTrans* object) {
    ComPtr<IPersistStream> persist;
    if (object == nullptr || FAILED(object->QueryInterface(IPersistStream::kIid, persist.ReleaseAndGetVoidAddress())))
        return E_FAIL;
    return persist->Load(stream);
}

}  // namespace

// The order is the file format: two 32-bit values, the 16-bit wave format and ten more 32-bit
// values, 50 bytes in all, then the MPEG and AC-3 decoder states. Any change here needs the same
// change in ReadFromStream and another version number. The first error stops all later writes.
HRESULT CAudioCodec::WriteToStream(IStream* stream) {
    const LONG fields_before[] = {_settings.spdif, _settings.fix_output};
    HRESULT hr = S_OK;
    for (LONG v : fields_before)
        if (SUCCEEDED(hr)) hr = Write32(stream, v);
    if (SUCCEEDED(hr)) {
        const uint8_t wave[2] = {uint8_t(_settings.wave_format), uint8_t(_settings.wave_format >> 8)};
        hr = WriteBytes(stream, wave, 2);
    }
    const LONG fields_after[] = {_settings.sample_rate, _settings.channel_code, _settings.drc1,
                                 _settings.drc2,        _settings.word_order,   _settings.read_only,
                                 _settings.bit_rate,    _settings.mpeg_crc,     _settings.mpeg_flag,
                                 _settings.surround};
    for (LONG v : fields_after)
        if (SUCCEEDED(hr)) hr = Write32(stream, v);
    if (SUCCEEDED(hr)) hr = SaveObject(stream, _mpeg_decoder.Get());
    if (SUCCEEDED(hr)) hr = SaveObject(stream, _ac3_decoder.Get());
    return hr;
}

HRESULT CAudioCodec::ReadFromStream(IStream* stream) {
    if (mPS_dwFileVersion != 3) return E_FAIL;
    // The fixed-output flag is held back until everything else has been read.
    LONG spdif = 0, fix = 0;
    HRESULT hr = Read32(stream, &spdif);
    if (SUCCEEDED(hr)) hr = Read32(stream, &fix);
    if (FAILED(hr)) return hr;
    _settings.spdif = spdif != 0;
    uint8_t wave[2];
    hr = ReadBytes(stream, wave, 2);
    if (FAILED(hr)) return hr;
    _settings.wave_format = LONG(wave[0] | wave[1] << 8);
    // Must list the same fields in the same order as fields_after in WriteToStream.
    LONG* fields[] = {&_settings.sample_rate, &_settings.channel_code, &_settings.drc1,
                      &_settings.drc2,        &_settings.word_order,   &_settings.read_only,
                      &_settings.bit_rate,    &_settings.mpeg_crc,     &_settings.mpeg_flag,
                      &_settings.surround};
    for (LONG* field : fields) {
        hr = Read32(stream, field);
        if (FAILED(hr)) return hr;
    }
    for (int which = 0; which < 2; ++which) {
        LONG present = 0;
        hr = Read32(stream, &present);
        if (FAILED(hr)) return hr;
        if (present == 1) {
            // Unlike SetParam, this creates the decoder if need be, since a saved state needs an
            // object to take it.
            hr = LoadObject(stream, which == 0 ? MpegDecoder() : Ac3Decoder());
            if (FAILED(hr)) return hr;
        }
    }
    // Goes through SetParam so that a connected filter is configured once, with all the loaded
    // settings in place. SetParam marks the filter as changed, hence the reset after it.
    SetParam(kParamFixOutput, fix);
    SetDirty(FALSE);
    return S_OK;
}

HRESULT CreateAudioCodec(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CAudioCodec>(outer, iid, object);
}

}  // namespace fw::audiohub

// The card family's capturers: the device preparation, the preview and record graphs on the cards'
// own tees, the video sources of the crossbar, the driver's mode flags and the Kanto card's sound.

#include <algorithm>
#include <cstring>

#include "capture/devices/kanto/kanto_library.h"
#include "capture/framework/card_capture.h"
#include "capture/framework/cpu_probe.h"
#include "capture/framework/encoder_settings.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

constexpr DWORD kModeItem = 2;
constexpr DWORD kAudioItem = 4;
constexpr size_t kModeBytes = 48;
constexpr size_t kAudioBytes = 40;
constexpr LONG kModeRead = 65;
constexpr LONG kModeWrite = 64;
// Byte offsets into the mode record. Flag B lies before flag A, the reverse of the argument order
// in ChangeModeFlags and ReadModeFlags.
constexpr size_t kFlagB = 32;
constexpr size_t kFlagA = 40;
constexpr LONG kReadAttenuation = 258;
constexpr LONG kWriteAttenuation = 259;
constexpr LONG kReadGain = 262;
constexpr LONG kWriteGain = 263;

FrameworkSettings KantoSettings() {
    FrameworkSettings settings;
    settings.newer_build = true;
    settings.synchroniser_name = "New AV Synchronizer";
    return settings;
}

// The copy avoids an unaligned or aliased read of the byte buffer. The offset plus 4 must lie
// within the record, as nothing is checked here.
LONG Field(const BYTE* record, size_t offset) {
    LONG value;
    std::memcpy(&value, record + offset, 4);
    return value;
}
void PutField(BYTE* record, size_t offset, LONG value) {
    std::memcpy(record + offset, &value, 4);
}

constexpr ULONG kProfileIds[] = {105, 106, 107, 108, 109, 110, 111, 113, 114, 115, 117, 118, 0};

}  // namespace

CCapturerOstrak::CCapturerOstrak(const Card& card)
    : CRawCapture(KantoSettings()), _card(card), _sources(CrossbarVideoSources::Layout{1, 0, E_POINTER}) {
    _device_mode = 1;
    // Each row is minimum, maximum, default, but the target takes the maximum first and the
    // default twice: {-128, 127, 71} is stored as {127, -128, 1, 71, 71, true}.
    const LONG ranges[4][3] = {{0, 255, 128}, {-128, 127, 71}, {-128, 127, 0}, {-128, 127, 64}};
    for (int property = 0; property < 4; ++property)
        _ranges[property] = {ranges[property][1], ranges[property][0], 1,
                             ranges[property][2], ranges[property][2], true};
    // The ranges count as read because the table above has just supplied them.
    _ranges_read = true;
}

CCapturerOstrak::~CCapturerOstrak() = default;

std::unique_ptr<CCaptureParamSet> CCapturerOstrak::CreateParamSet() {
    return std::make_unique<CCaptureOstrakParamSet>(this);
}

std::span<const ULONG> CCapturerOstrak::ProfileResourceIds() {
    return kProfileIds;
}

const ProfileResources* CCapturerOstrak::ProfileLibrary() {
    static const ProfileTable table(StandardProfileDocuments());
    return &table;
}

// The processor is probed for MJPEG only. The limit is exclusive: 1779 MHz is not enough, 1780 is.
bool CCapturerOstrak::IsIntraFrameFormat(LONG format) {
    return format == kVideoDv || (format == kVideoMjpeg && CapturerCpuProbe::ClockMhz() > 1779);
}

// ---- video sources

HRESULT CCapturerOstrak::LoadCrossbar() {
    // The crossbar is bound once and then kept, so later calls return before touching the graph.
    // The first call needs the graph, since Bind works on it and on the device filter.
    if (_sources.Held())
        return S_OK;
    const HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    return _sources.Bind(_graph, _card.crossbar_name, _device_filter, CrossbarVideoSources::Binding{});
}

HRESULT CCapturerOstrak::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = CrossbarVideoSources::kCount;
    return S_OK;
}

HRESULT CCapturerOstrak::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    return CrossbarVideoSources::Info(index, name, type, type_index);
}

HRESULT CCapturerOstrak::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    const HRESULT hr = LoadCrossbar();
    if (FAILED(hr))
        return hr;
    return _sources.Current(name, type, type_index);
}

// The source is chosen by its type alone and the index is ignored. The hr handed to Select is the
// success code of LoadCrossbar.
HRESULT CCapturerOstrak::SetVideoSource(LONG type, LONG) {
    const HRESULT hr = LoadCrossbar();
    if (FAILED(hr))
        return hr;
    return _sources.Select(type, hr);
}

HRESULT CCapturerOstrak::GetVideoControlParameter(GUID id, LONG* value) {
    if (id == PRMID_VideoHue && value) {
        // The cards offer the hue under NTSC only.
        LONG standard = 0;
        // A standard that cannot be read counts as not NTSC, so the hue is refused then too.
        if (FAILED(GetCaptureParameter(PRMID_VideoStandard, &standard)) || standard != kNtsc)
            return E_FAIL;
    }
    return CRawCapture::GetVideoControlParameter(id, value);
}

// Contrast and saturation are reported from 0 whatever minimum the base class gives. The maximum
// and the step pass through unchanged.
HRESULT CCapturerOstrak::GetVideoControlParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) {
    const HRESULT hr = CRawCapture::GetVideoControlParameterRange(id, minimum, maximum, step);
    if (SUCCEEDED(hr) && (id == PRMID_VideoContrast || id == PRMID_VideoSaturation))
        *minimum = 0;
    return hr;
}

HRESULT CCapturerOstrak::GetAudioControlParameter(GUID id, LONG* value) {
    // Mono is answered with 0 without asking the device. A null pointer skips this branch and is
    // left to the base class.
    if (id == PRMID_AudioMono && value) {
        *value = 0;
        return S_OK;
    }
    return CRawCapture::GetAudioControlParameter(id, value);
}

// ---- the driver's records

HRESULT CCapturerOstrak::PropertySet(IKsPropertySet** set) {
    *set = nullptr;
    // The old interface is dropped first, so a failure below leaves neither the member nor the
    // caller with one.
    _property_set = nullptr;
    if (FAILED(CreateGraph()) || !_device_filter.IsValid())
        return E_POINTER;
    const HRESULT hr =
        _device_filter.RawQueryInterface(IKsPropertySet::kIid, _property_set.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !_property_set)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    // The member keeps its own reference and the caller gets a second one, which the caller must
    // release.
    _property_set->AddRef();
    *set = _property_set.Get();
    return S_OK;
}

// Reads the whole record, changes the flags asked for and writes it back, so the other fields
// return as the card gave them. A negative argument leaves its flag alone: (0, -1) clears flag A
// and keeps flag B. Failures are silent and the graph is built regardless.
void CCapturerOstrak::ChangeModeFlags(LONG flag_a, LONG flag_b) {
    ComPtr<IKsPropertySet> set;
    if (FAILED(PropertySet(set.GetAddressOf())))
        return;  // a card without the set has no flags to change
    BYTE record[kModeBytes] = {};
    PutField(record, 24, kModeRead);
    if (FAILED(set->Get(kKantoPropertySet, kModeItem, record, sizeof record, record, sizeof record, nullptr)))
        return;
    // The same buffer served as request and reply. Only the command at offset 24 turns from read
    // to write; the rest is still the card's answer.
    PutField(record, 24, kModeWrite);
    if (flag_a >= 0)
        PutField(record, kFlagA, flag_a);
    if (flag_b >= 0)
        PutField(record, kFlagB, flag_b);
    set->Set(kKantoPropertySet, kModeItem, record, sizeof record, record, sizeof record);
}

// The outputs are written only when the record was read, so after false they hold whatever the
// caller put there.
bool CCapturerOstrak::ReadModeFlags(LONG* flag_a, LONG* flag_b) {
    ComPtr<IKsPropertySet> set;
    if (FAILED(PropertySet(set.GetAddressOf())))
        return false;
    BYTE record[kModeBytes] = {};
    PutField(record, 24, kModeRead);
    if (FAILED(set->Get(kKantoPropertySet, kModeItem, record, sizeof record, record, sizeof record, nullptr)))
        return false;
    *flag_a = Field(record, kFlagA);
    *flag_b = Field(record, kFlagB);
    return true;
}

// ---- graphs

void CCapturerOstrak::TeardownGraph() {
    // After the base class has taken the graph down, the pins and tees kept here are dropped too,
    // so that the next build does not join parts of the old graph.
    CRawCapture::TeardownGraph();
    _video_pin = _audio_pin = EPin();
    _video_tee.Release();
    _audio_tee.Release();
    _property_set = nullptr;
}

HRESULT CCapturerOstrak::SetCaptureSize(LONG resolution) {
    if (!_device_filter.IsValid() || !_builder)
        return E_POINTER;
    ComPtr<IAMStreamConfig> config;
    const HRESULT hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, _device_filter.Get(),
                                               IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    // The standard stays 0 if its parameter cannot be read, and the format is still set with it.
    LONG width = 0, height = 0, standard = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    return SetCardVideoFormat(config.Get(), width, height, standard, false);
}

// Starts each preview or record build: clears the old graph, makes sure there is a sound source,
// sets standard, size and sample rate, then finds the two pins the builders start from. The pins
// come last because TeardownGraph empties them.
HRESULT CCapturerOstrak::PrepareDevice() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    TeardownGraph();
    // Only a card without its own sound needs a separate audio device. The stored choice is tried
    // before the default one, and what counts afterwards is whether a filter is there, not what
    // the calls returned.
    if (!_audio_filter.IsValid() && !_card.own_audio) {
        if (FAILED(SelectStoredAudioSource()))
            SelectDefaultAudioSource();
        if (!_audio_filter.IsValid())
            return E_FAIL;
    }
    // The standard goes to the device before the size, because a frame size belongs to a standard:
    // 480 lines for NTSC, 576 for PAL.
    LONG standard = 0, size = 0, rate = 0;
    HRESULT hr = GetCaptureParameter(PRMID_VideoStandard, &standard);
    if (SUCCEEDED(hr))
        hr = SetVideoStandard(standard);
    if (FAILED(hr))
        return hr;
    hr = GetCaptureParameter(PRMID_CaptureSize, &size);
    if (SUCCEEDED(hr))
        hr = SetCaptureSize(size);
    if (FAILED(hr))
        return hr;
    hr = GetCaptureParameter(PRMID_AudioSampleRate, &rate);
    if (FAILED(hr))
        return hr;
    SetAudioSampleRate(rate);
    _video_pin = _device_filter.GetOutputPin(0);
    // A separate audio filter delivers on its pin 0. Without one, the sound comes from pin 1 of
    // the capture filter, beside the picture on pin 0.
    _audio_pin = _audio_filter.IsValid() ? _audio_filter.GetOutputPin(0) : _device_filter.GetOutputPin(1);
    return S_OK;
}

HRESULT CCapturerOstrak::BuildPreviewGraph() {
    _preview_scaler = true;
    const HRESULT hr = PrepareDevice();
    if (FAILED(hr))
        return hr;
    BuildRawPreviewGraph(_card.own_audio ? 2 : 1, _video_pin, _audio_pin);
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, _device_filter, 0);
    // The grabber must sit on the filter that PrepareDevice took the sound from, so the same test
    // picks the same pin.
    if (_audio_filter.IsValid())
        InsertAudioGrabber(_graph, _audio_filter, 0);
    else
        InsertAudioGrabber(_graph, _device_filter, 1);
    // Two separate exchanges, each reading the record afresh, so the second is tried even if the
    // first got nowhere.
    ChangeModeFlags(0, -1);
    ChangeModeFlags(-1, 0);
    return S_OK;
}

HRESULT CCapturerOstrak::BuildCaptureGraph() {
    LONG constraint = 0, mux = 0, preview = 2;
    HRESULT hr = GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    if (FAILED(hr))
        return hr;
    hr = GetCaptureParameter(PRMID_MuxFormat, &mux);
    if (FAILED(hr))
        return hr;
    // Sets 2 again because the failed call may have written to the variable. Cards without their
    // own sound then turn 2 into 1: with no stored choice the Sorrel card uses 1 and the Kanto
    // card 2.
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &preview)))
        preview = 2;
    if (!_card.own_audio && preview == 2)
        preview = 1;
    ChangeModeFlags(0, -1);
    ChangeModeFlags(-1, 0);
    // This test comes before the AVI one, so a constraint from VCD to DVD leads to MPEG even when
    // the mux format says AVI. The range check relies on those constants being consecutive.
    if ((constraint >= kConstraintVcd && constraint <= kConstraintDvd) || mux == kMuxMpeg1System ||
        mux == kMuxMpeg2Program)
        return PrepareMpegCapture(preview);
    if (mux != kMuxAvi)
        return E_NOTIMPL;
    LONG encoding = 0;
    hr = GetCaptureParameter(PRMID_VideoEncodingFormat, &encoding);
    if (FAILED(hr))
        return hr;
    switch (encoding) {
        case kVideoDv:
            // DV is the one format recorded with flag A at 1. The others run with both flags at 0,
            // as set above.
            ChangeModeFlags(1, 0);
            return PrepareDvAviCapture(preview, 0);
        case kVideoMjpeg:
            return PrepareMjpegAviCapture(preview);
        case kVideoDivx:
            return PrepareDivxAviCapture(preview);
        default:
            return E_NOTIMPL;
    }
}

// Both streams take the same path: device pin, tee, then output 0 to the recording and output 1 to
// the preview. PrepareDevice has to run first, as it releases the old tees and finds the pins that
// feed the new ones.
HRESULT CCapturerOstrak::PrepareRecord(LONG preview_mode, bool mpeg,
                                       const std::function<HRESULT(EPin, EPin)>& build) {
    _streaming = false;
    HRESULT hr = PrepareDevice();
    if (FAILED(hr))
        return hr;
    // A tee that cannot be made or joined is a failure: nothing is recorded without it.
    if (!Create(_video_tee, mpeg ? CLSID_SmartTee : VideoTeeClass(), "Video InfTee") ||
        !_graph.Connect(_video_pin, _video_tee.GetInputPin(0), 0))
        return E_FAIL;
    if (!Create(_audio_tee, AudioTeeClass(), "Audio InfTee") ||
        !_graph.Connect(_audio_pin, _audio_tee.GetInputPin(0), 0))
        return E_FAIL;
    // The recording branch is joined before the preview. An Infinite Pin Tee adds an output only
    // once its present ones are connected, so output 1 is there to ask for only after the builder
    // has used output 0.
    hr = build(_video_tee.GetOutputPin(0), _audio_tee.GetOutputPin(0));
    if (FAILED(hr))
        return hr;
    // The preview's result is the result of the whole call, so a preview that cannot be built also
    // fails the recording.
    return BuildRawPreviewGraph(preview_mode, _video_tee.GetOutputPin(1), _audio_tee.GetOutputPin(1));
}

HRESULT CCapturerOstrak::PrepareDvAviCapture(LONG preview_mode, LONG dv_value) {
    // The lambda runs inside PrepareRecord, so the scaling and resampling members are read after
    // PrepareDevice and not at the time of this call.
    return PrepareRecord(preview_mode, false, [this, dv_value](EPin video, EPin audio) {
        return BuildDvAviGraph(video, audio, _scale_capture, _resample_audio, dv_value);
    });
}

HRESULT CCapturerOstrak::PrepareMjpegAviCapture(LONG preview_mode) {
    return PrepareRecord(preview_mode, false, [this](EPin video, EPin audio) {
        return BuildMjpegAviGraph(video, audio, _scale_capture, _resample_audio);
    });
}

HRESULT CCapturerOstrak::PrepareMpegCapture(LONG preview_mode) {
    // The true selects a Smart Tee for the picture. Its preview output may drop frames so that the
    // capture output keeps up, whereas an Infinite Pin Tee treats its outputs alike.
    return PrepareRecord(preview_mode, true, [this](EPin video, EPin audio) {
        return BuildMpegGraph(video, audio, _scale_capture, _resample_audio);
    });
}

HRESULT CCapturerOstrak::PrepareDivxAviCapture(LONG preview_mode) {
    return PrepareRecord(preview_mode, false, [this](EPin video, EPin audio) {
        return BuildDivxAviGraph(video, audio, _scale_capture, _resample_audio);
    });
}

// ---- the three cards

namespace {

// The last three values are own sound, the old synchroniser for MJPEG and the preview clock. Own
// sound also decides the audio pin and the preview mode.
const CCapturerOstrak::Card kKanto{
    CLSID_CapturerTollard, "Talverne Kanto Capture", "Talverne Kanto Crossbar", true, false, 1};
const CCapturerOstrak::Card kSorrel{
    CLSID_CapturerOstrakin, "Talverne Sorrel Capture", "Talverne Sorrel Crossbar", false, true, 2};
const CCapturerOstrak::Card kVr10PlusB{
    CLSID_CapturerVR10PlusB, "Talverne VR10plus-B", "Talverne VR10plus-B Crossbar", false, true, 2};

}  // namespace

CCapturerTollard::CCapturerTollard() : CCapturerOstrak(kKanto) {}
CCapturerOstrakin::CCapturerOstrakin() : CCapturerOstrak(kSorrel) {}
CCapturerVR10PlusB::CCapturerVR10PlusB() : CCapturerOstrak(kVr10PlusB) {}

// ---- the Kanto card's sound: an attenuation and a gain byte per channel

namespace {

// A request for one sound register: the property set's GUID at 0, the item at 16, the register
// number at 24 and zeros elsewhere. The left channel's byte is at 32 and the right one's at 33.
struct AudioRegister {
    BYTE bytes[kAudioBytes] = {};
    explicit AudioRegister(LONG number) {
        std::memcpy(bytes, &kKantoPropertySet, sizeof(GUID));
        PutField(bytes, 16, static_cast<LONG>(kAudioItem));
        PutField(bytes, 24, number);
    }
};

// Joins the two bytes into one scale with 8 as unity. Any attenuation wins over the gain:
// attenuation 3 gives 5, gain 4 without attenuation gives 12, and both at zero give 8. The 248
// that ChannelBytes writes reads back as -8.
LONG ChannelLevel(BYTE attenuation, BYTE gain) {
    if (attenuation != 0)
        return attenuation >= 32 ? -8 : 8 - attenuation;
    return gain >= 9 ? 16 : 8 + gain;
}

// The reverse of ChannelLevel, with at most one byte nonzero: 12 becomes gain 4, 5 becomes
// attenuation 3. Levels above 16 are held at gain 8, those below -8 become 248.
void ChannelBytes(LONG level, BYTE* attenuation, BYTE* gain) {
    if (level > 8) {
        *attenuation = 0;
        *gain = static_cast<BYTE>(std::min<LONG>(level - 8, 8));
    } else {
        *gain = 0;
        *attenuation = level < -8 ? 248 : static_cast<BYTE>(8 - level);
    }
}

// Unity sits at 50 and each side has its own scale: -8 to 8 covers 0 to 50, 8 to 16 covers 50 to
// 100. Level 0 gives 25 and level 12 gives 75.
LONG MixLevelFromLevel(LONG level) {
    if (level == 8)
        return 50;
    if (level < 9)
        return std::max<LONG>(0, 50 + (50 * level - 400) / 16);
    return std::min<LONG>(100, 50 + (50 * level - 400) / 8);
}

// The card's steps are coarser than the mix scale and the division truncates, so a value may read
// back changed: 30 becomes level 2, which MixLevelFromLevel reports as 32.
LONG LevelFromMixLevel(LONG mix) {
    if (mix == 50)
        return 8;
    if (mix < 50)
        return 8 + ((mix - 50) * 16) / 50;
    return 8 + (8 * mix - 400) / 50;
}

}  // namespace

// Attenuation and gain are separate registers, each read with its own request. The outputs are
// written only after both reads, so on an error the caller's values stand.
HRESULT CCapturerTollard::ReadChannelLevels(LONG* left, LONG* right) {
    ComPtr<IKsPropertySet> set;
    const HRESULT found = PropertySet(set.GetAddressOf());
    if (FAILED(found))
        return found;
    AudioRegister attenuation(kReadAttenuation);
    HRESULT hr = set->Get(kKantoPropertySet, kAudioItem, attenuation.bytes, kAudioBytes, attenuation.bytes,
                          kAudioBytes, nullptr);
    if (FAILED(hr) && Field(attenuation.bytes, 28) == 0)
        return E_NOINTERFACE;
    AudioRegister gain(kReadGain);
    hr = set->Get(kKantoPropertySet, kAudioItem, gain.bytes, kAudioBytes, gain.bytes, kAudioBytes, nullptr);
    if (FAILED(hr) || Field(gain.bytes, 28) != 0)
        return E_NOINTERFACE;
    *left = ChannelLevel(attenuation.bytes[32], gain.bytes[32]);
    *right = ChannelLevel(attenuation.bytes[33], gain.bytes[33]);
    return S_OK;
}

HRESULT CCapturerTollard::WriteChannelLevels(LONG left, LONG right) {
    ComPtr<IKsPropertySet> set;
    const HRESULT found = PropertySet(set.GetAddressOf());
    if (FAILED(found))
        return found;
    // Both registers are written even if one byte is zero, because a move across unity must clear
    // the other side: from 12 to 5 the gain drops from 4 to 0 as the attenuation rises to 3.
    AudioRegister attenuation(kWriteAttenuation), gain(kWriteGain);
    ChannelBytes(left, &attenuation.bytes[32], &gain.bytes[32]);
    ChannelBytes(right, &attenuation.bytes[33], &gain.bytes[33]);
    HRESULT hr = set->Set(kKantoPropertySet, kAudioItem, attenuation.bytes, kAudioBytes, attenuation.bytes,
                          kAudioBytes);
    if (FAILED(hr))
        return hr;
    return set->Set(kKantoPropertySet, kAudioItem, gain.bytes, kAudioBytes, gain.bytes, kAudioBytes);
}

// The louder channel is the level, and the balance is how far the other lies below it, as a
// percentage of the level's height above -8. Positive means the right is louder: left 0 and right
// 8 give level 8 and balance 50.
void CCapturerTollard::LevelAndBalance(LONG left, LONG right, LONG* level, LONG* balance) {
    *level = std::max(left, right);
    if (left == right) {
        *balance = 0;
        return;
    }
    // A channel at -8 or below is silent, so the balance is full to the other side. This also
    // keeps the division below from zero: past this point the channels differ and neither is under
    // -7, so the level is at least -6.
    if (std::min(left, right) < -7) {
        *balance = left < right ? 100 : -100;
        return;
    }
    *balance = std::clamp<LONG>((right - left) * 100 / (*level + 8), -100, 100);
}

// The reverse of LevelAndBalance: the channel the balance points away from is lowered. Level 8
// with balance 50 gives left 0 and right 8, and a balance of 100 brings the left to -8. The
// balance must already lie within -100 to 100.
void CCapturerTollard::ChannelLevels(LONG level, LONG balance, LONG* left, LONG* right) {
    level = std::min<LONG>(level, 16);
    const LONG lowered = level - std::abs(balance) * (level + 8) / 100;
    *left = balance > 0 ? lowered : level;
    *right = balance < 0 ? lowered : level;
}

HRESULT CCapturerTollard::GetAudioControlParameter(GUID id, LONG* value) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturerOstrak::GetAudioControlParameter(id, value);
    if (!value)
        return E_POINTER;
    LONG left = 0, right = 0, level = 0, balance = 0;
    const HRESULT hr = ReadChannelLevels(&left, &right);
    if (FAILED(hr))
        return hr;
    LevelAndBalance(left, right, &level, &balance);
    *value = id == PRMID_AudioMixLevel ? MixLevelFromLevel(level) : balance;
    return S_OK;
}

HRESULT CCapturerTollard::PutAudioControlParameter(GUID id, LONG value) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturerOstrak::PutAudioControlParameter(id, value);
    LONG left = 0, right = 0, level = 0, balance = 0;
    // The card stores channels, not level and balance, so both are worked out from the present
    // state before one is replaced. With left 0 and right 8, a mix level of 75 raises the level to
    // 12, keeps the balance at 50 and writes 2 and 12.
    if (FAILED(ReadChannelLevels(&left, &right)))
        return E_FAIL;
    LevelAndBalance(left, right, &level, &balance);
    // Values out of range are clamped, not refused. At a mix level of 0 both channels end at -8,
    // from which the balance reads as 0, so raising the level later does not bring an earlier
    // balance back.
    if (id == PRMID_AudioMixLevel)
        level = LevelFromMixLevel(std::clamp<LONG>(value, 0, 100));
    else
        balance = std::clamp<LONG>(value, -100, 100);
    ChannelLevels(level, balance, &left, &right);
    return WriteChannelLevels(left, right);
}

// The ranges are fixed, so they are answered without reaching the card, and they match the clamps
// in PutAudioControlParameter.
HRESULT CCapturerTollard::GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturerOstrak::GetAudioControlParameterRange(id, minimum, maximum);
    if (!minimum || !maximum)
        return E_POINTER;
    *minimum = id == PRMID_AudioMixLevel ? 0 : -100;
    *maximum = 100;
    return S_OK;
}

}  // namespace fw::capture

// The Clipcase Deluxe box's capturer: the size its resolution class allows, the tees behind the box's
// pins, the preview and record graphs, the crossbar's two sources and the sound levels of the box
// driver's level record.

#include <algorithm>
#include <cstring>

#include "capture/devices/quillon/quillon_library.h"
#include "capture/framework/card_capture.h"
#include "capture/framework/cpu_probe.h"
#include "capture/framework/encoder_settings.h"
#include "platform/system/registry.h"

namespace fw::capture {
namespace {

// Runs the box through DirectShow graphs. PrepareDevice tears the old graph down, applies the
// stored standard, size and sample rate, and puts a tee behind each of the box's two output pins;
// the preview and record builders then draw from those tees. The pins kept in the members
// therefore last only until the next TeardownGraph. Source calls bind the crossbar first, while
// the sound calls go to the driver's property set, turning left and right levels into a level and
// balance with the range that ReadRange keeps.
constexpr DWORD kLevelsBytes = 52;

FrameworkSettings QuillonSettings() {
    FrameworkSettings settings;
    settings.newer_build = true;
    settings.preview_without_video_port = true;
    settings.map_mpeg_quality = true;
    settings.synchroniser_name = "TLVN AV Synchronizer";
    return settings;
}

// "MaxResUnCompressed" as a 4-byte value; 0 when it is missing or of another size.
LONG ReadResolutionClass() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kQuillonSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    // The call replaces size with the stored byte count, so it must start at 4 and be compared
    // again afterwards; a longer value already fails in the call itself.
    DWORD value = 0, type = 0, size = sizeof value;
    const bool read = RegQueryValueEx(key, "MaxResUnCompressed", nullptr, &type,
                                      reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                      size == sizeof value;
    RegCloseKey(key);
    return read ? static_cast<LONG>(value) : 0;
}

// Offsets count bytes, not fields, and must leave four bytes inside the record. Copying avoids
// reading a LONG through a byte pointer.
LONG Field(const BYTE* record, size_t offset) {
    LONG value;
    std::memcpy(&value, record + offset, 4);
    return value;
}
void PutField(BYTE* record, size_t offset, LONG value) {
    std::memcpy(record + offset, &value, 4);
}

// The driver's record, zeroed but for its own size at 0 and a 1 at 4. This code further uses 8 and
// 12 for the range, 16 as a field that must not be 0, and 24 and 28 for the left and right levels.
struct LevelRecord {
    BYTE bytes[kLevelsBytes] = {};
    LevelRecord() {
        PutField(bytes, 0, kLevelsBytes);
        PutField(bytes, 4, 1);
    }
};

}  // namespace

// The resolution class is read once here, so a value stored later is seen only by a capturer
// created after it.
CCapturerQuillon::CCapturerQuillon()
    : CRawCapture(QuillonSettings()),
      _sources(CrossbarVideoSources::Layout{0, 1, E_POINTER}),
      _resolution_class(ReadResolutionClass()) {
    // The ranges are constants and not asked of the driver: properties 0 to 3 span -128 to 127,
    // property 4 only -1 to 2.
    for (int property = 0; property < 5; ++property) {
        const bool sharpness = property == 4;
        _ranges[property] = {sharpness ? 2 : 127, sharpness ? -1 : -128, 1, 0, 0, true};
    }
    _ranges_read = true;
}

CCapturerQuillon::~CCapturerQuillon() = default;

std::unique_ptr<CCaptureParamSet> CCapturerQuillon::CreateParamSet() {
    return std::make_unique<CCaptureQuillonParamSet>(this);
}

std::span<const ULONG> CCapturerQuillon::ProfileResourceIds() {
    // The DV "Best" profiles only where the link and the processor keep up; else the MJPEG ones.
    const LONGLONG clock = CapturerCpuProbe::ClockMhz();
    // A missing class reads as 0 and so counts as below 3. At 2000 MHz class 0 gets the DV ids 111
    // and 115, while class 3, which needs 2400, gets 112 and 116; class 4 gets those at any clock.
    const bool dv = (_resolution_class < 3 && clock > 1580) || (_resolution_class == 3 && clock >= 2400);
    // The ids live in a member because the caller receives a span over them: it holds while the
    // capturer lives, and the next call rewrites the same array.
    _profile_ids = {105, 106, 107, 108, 109, 110, dv ? 111u : 112u, 113, 114, dv ? 115u : 116u, 117, 118, 0};
    return _profile_ids;
}

const ProfileResources* CCapturerQuillon::ProfileLibrary() {
    // Built on the first call and shared by all capturers of this class, so the returned pointer
    // outlives each of them.
    static const ProfileTable table(StandardProfileDocuments());
    return &table;
}

// Classes 2 and 3 cut only the width, class 4 the lines too: a 525-line standard gives 480x480,
// 352x480 and 352x240. Any other class, including the 0 of a missing registry value, allows the
// full 720.
LONG CCapturerQuillon::LargestSize(LONG resolution_class, LONG standard) {
    const bool lines525 = Is525Line(standard);
    const LONG height = lines525 ? 480 : 576;
    switch (resolution_class) {
        case 2:
            return PackResolution(480, height);
        case 3:
            return PackResolution(352, height);
        case 4:
            return PackResolution(352, lines525 ? 240 : 288);
        default:
            return PackResolution(720, height);
    }
}

// ---- video sources

HRESULT CCapturerQuillon::LoadCrossbar() {
    // The crossbar is bound into _graph, so the graph has to exist first. Callers see E_FAIL for a
    // failure of either step.
    if (FAILED(CreateGraph()))
        return E_FAIL;
    // The crossbar comes in anew each time and is not joined to the box's filter.
    const HRESULT hr = _sources.Bind(_graph, CrossbarDeviceName(), _device_filter,
                                     CrossbarVideoSources::Binding{false, true, true, false});
    return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT CCapturerQuillon::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = CrossbarVideoSources::kCount;
    return S_OK;
}

HRESULT CCapturerQuillon::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    // Each output is optional, but a call that wants none of them is refused.
    if (!name && !type && !type_index)
        return E_INVALIDARG;
    BSTR text = nullptr;
    LONG kind = 0, kind_index = 0;
    const HRESULT hr = CrossbarVideoSources::Info(index, &text, &kind, &kind_index);
    if (FAILED(hr))
        return hr;
    // The text is a BSTR that passes to the caller, who must free it; when no name was asked for
    // it is freed here, or it would leak.
    if (name)
        *name = text;
    else
        SysFreeString(text);
    if (type)
        *type = kind;
    if (type_index)
        *type_index = kind_index;
    return S_OK;
}

HRESULT CCapturerQuillon::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    // Even this query creates the graph and binds the crossbar, so it can fail for reasons that
    // have nothing to do with the current source.
    const HRESULT hr = LoadCrossbar();
    if (FAILED(hr))
        return hr;
    return _sources.Current(name, type, type_index);
}

// The type alone picks the source; the index within the type is ignored.
HRESULT CCapturerQuillon::SetVideoSource(LONG type, LONG) {
    const HRESULT hr = LoadCrossbar();
    if (FAILED(hr))
        return hr;
    return _sources.Select(type, E_FAIL);
}

HRESULT CCapturerQuillon::GetVideoControlParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    LONG standard = 0;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    // Under PAL the box offers no hue, under SECAM neither hue nor sharpness.
    if ((id == PRMID_VideoHue && (standard == kPal || standard == kSecam)) ||
        (id == PRMID_VideoSharpness && standard == kSecam)) {
        *value = 0;
        // The value is zeroed before the failure is returned, so a caller that looks only at the
        // value finds 0 and not leftover data.
        return E_FAIL;
    }
    return CRawCapture::GetVideoControlParameter(id, value);
}

// ---- device formats

HRESULT CCapturerQuillon::SetVideoStandard(LONG standard) {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ComPtr<IAMAnalogVideoDecoder> decoder;
    if (FAILED(_device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid,
                                                decoder.ReleaseAndGetVoidAddress())) ||
        !decoder)
        return E_NOINTERFACE;
    // Only this result is returned. The VCR locking below is still attempted when the format is
    // refused, and its own failure is not reported.
    const HRESULT hr = decoder->put_TVFormat(TvFormatFor(standard));
    LONG vcr = 0;
    // A VCR setting that cannot be read counts as off.
    if (FAILED(GetCaptureParameter(PRMID_VcrInput, &vcr)))
        vcr = 0;
    decoder->put_VCRHorizontalLocking(vcr);
    return hr;
}

HRESULT CCapturerQuillon::SetCaptureSize(LONG resolution) {
    if (!_device_filter.IsValid())
        return E_POINTER;
    LONG standard = 0;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    LONG width = 0, height = 0, largest_width = 0, largest_height = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    GetCaptureResolutionValues(LargestSize(_resolution_class, standard), &largest_width, &largest_height);
    // Width and height are capped separately, so the shape may change: 720x480 asked of a class 3
    // box becomes 352x480.
    width = std::min(width, largest_width);
    height = std::min(height, largest_height);
    // These are the classes for which LargestSize stays below 720 wide. The record builders
    // receive this flag, even if the size asked for was small enough already.
    if (_resolution_class >= 2 && _resolution_class <= 4)
        _scale_capture = true;
    // Tested after the cap: 480 or 576 lines turn the scaler on, 240 or 288 do not.
    if (height > 288)
        _preview_scaler = true;
    const EPin pin = _device_filter.GetOutputPin(0);
    ComPtr<IAMStreamConfig> config;
    if (!pin.IsValid() ||
        FAILED(pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress())))
        return E_FAIL;
    return SetCardVideoFormat(config.Get(), width, height, standard, true);
}

HRESULT CCapturerQuillon::SetAudioSampleRate(LONG rate) {
    if (rate < 1)
        return E_INVALIDARG;
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = E_FAIL;
    // With a separate audio filter and a builder the format interface is searched for from that
    // filter; otherwise it comes from the box's second output pin. With neither at hand the
    // initial E_FAIL stands.
    if (_audio_filter.IsValid() && _builder) {
        hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, _audio_filter.Get(),
                                     IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    } else if (const EPin pin = _device_filter.GetOutputPin(1); pin.IsValid()) {
        hr = pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    }
    if (FAILED(hr))
        return hr;
    return SetCardAudioFormat(config.Get(), rate);
}

// ---- graphs

void CCapturerQuillon::TeardownGraph() {
    // The pins are let go before the base takes the graph down, and the tees they came from after
    // it. Dropping the property set means that ReadLevels and WriteLevels answer E_NOINTERFACE
    // until ReadRange has fetched it again.
    _video_capture = _video_preview = _audio_capture = _audio_preview = EPin();
    CRawCapture::TeardownGraph();
    _video_tee.Release();
    _audio_tee.Release();
    _property_set = nullptr;
}

void CCapturerQuillon::ReleaseGraph() {
    TeardownGraph();
    // The crossbar is released only here, so Stop and PrepareDevice, which call just
    // TeardownGraph, leave the binding alone.
    _sources.Release();
}

HRESULT CCapturerQuillon::Stop() {
    TeardownGraph();
    return S_OK;
}

HRESULT CCapturerQuillon::PrepareDevice() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    TeardownGraph();
    LONG standard = 0, size = 0, rate = 0;
    // Standard and size must both be read and accepted, or the preparation ends here with the
    // first failing code.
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
    // The result is dropped on purpose of the flow: a refused sample rate does not stop the
    // preparation, whereas a missing rate parameter does.
    SetAudioSampleRate(rate);
    // Without either tee nothing can be recorded: that is a failure, whatever went well before.
    if (!Create(_video_tee, VideoTeeClass(), "Video InfTee") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), _video_tee.GetInputPin(0), 0))
        return E_FAIL;
    // On a Smart Tee output 0 is the capture pin and output 1 the preview pin, and both exist from
    // the start.
    _video_capture = _video_tee.GetOutputPin(0);
    _video_preview = _video_tee.GetOutputPin(1);
    if (!Create(_audio_tee, AudioTeeClass(), "Audio InfTee") ||
        !_graph.Connect(_device_filter.GetOutputPin(1), _audio_tee.GetInputPin(0), 0))
        return E_FAIL;
    // An Infinite Tee offers a further output only once the existing ones are connected. Its pins
    // can't both be fetched here, so the flag leaves that to the graph builders.
    if (AudioTeeClass() == CLSID_SmartTee) {
        _audio_capture = _audio_tee.GetOutputPin(0);
        _audio_preview = _audio_tee.GetOutputPin(1);
    } else {
        _audio_pins_deferred = true;
    }
    return S_OK;
}

HRESULT CCapturerQuillon::BuildPreviewGraph() {
    HRESULT hr = PrepareDevice();
    if (FAILED(hr))
        return hr;
    // Nothing is recorded in this graph, so the preview takes the tee's first output; in a record
    // graph it gets the second.
    if (_audio_pins_deferred)
        _audio_preview = _audio_tee.GetOutputPin(0);
    hr = BuildRawPreviewGraph(2, _video_preview, _audio_preview);
    // The grabbers go in after the preview is built and whether or not that succeeded; the caller
    // is told only how the preview build went.
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, _device_filter, 0);
    InsertAudioGrabber(_graph, _device_filter, 1);
    return hr;
}

HRESULT CCapturerQuillon::BuildCaptureGraph() {
    return PrepareRecordByFormat();
}

// Shared frame of the four record formats: prepare the device, let build make the record branch,
// then add the preview. The callback runs before this method returns, so callers may capture
// locals and this.
HRESULT CCapturerQuillon::PrepareRecord(LONG preview_mode, const std::function<HRESULT(EPin, EPin)>& build) {
    _streaming = false;
    HRESULT hr = PrepareDevice();
    if (FAILED(hr))
        return hr;
    // The record branch takes output 0, and building it connects that pin.
    if (_audio_pins_deferred)
        _audio_capture = _audio_tee.GetOutputPin(0);
    hr = build(_video_capture, _audio_capture);
    if (FAILED(hr))
        return hr;
    // Fetched only now because the tee's second output appears once the first is connected; asked
    // for before build, it would not be there yet.
    if (_audio_pins_deferred)
        _audio_preview = _audio_tee.GetOutputPin(1);
    return BuildRawPreviewGraph(preview_mode, _video_preview, _audio_preview);
}

HRESULT CCapturerQuillon::PrepareDvAviCapture(LONG preview_mode, LONG dv_value) {
    return PrepareRecord(preview_mode, [this, dv_value](EPin video, EPin audio) {
        // _scale_capture is read when the callback runs, after PrepareDevice has let
        // SetCaptureSize set it. Passing its value into PrepareRecord would hand over the state
        // from before.
        return BuildDvAviGraph(video, audio, _scale_capture, _resample_audio, dv_value);
    });
}

HRESULT CCapturerQuillon::PrepareMjpegAviCapture(LONG preview_mode) {
    return PrepareRecord(preview_mode, [this](EPin video, EPin audio) {
        return BuildMjpegAviGraph(video, audio, _scale_capture, _resample_audio);
    });
}

HRESULT CCapturerQuillon::PrepareMpegCapture(LONG preview_mode) {
    return PrepareRecord(preview_mode, [this](EPin video, EPin audio) {
        return BuildMpegGraph(video, audio, _scale_capture, _resample_audio);
    });
}

HRESULT CCapturerQuillon::PrepareDivxAviCapture(LONG preview_mode) {
    return PrepareRecord(preview_mode, [this](EPin video, EPin audio) {
        return BuildDivxAviGraph(video, audio, _scale_capture, _resample_audio);
    });
}

// ---- sound levels

HRESULT CCapturerQuillon::ReadRange() {
    if (FAILED(CreateGraph()) || !_device_filter.IsValid())
        return E_NOINTERFACE;
    // The interface is fetched anew on each call. If that fails the member stays empty, which
    // ReadLevels and WriteLevels check; the range from an earlier read is kept.
    _property_set = nullptr;
    if (FAILED(_device_filter.RawQueryInterface(IKsPropertySet::kIid,
                                                _property_set.ReleaseAndGetVoidAddress())) ||
        !_property_set)
        return E_NOINTERFACE;
    LevelRecord record;
    // The same record serves as request and as answer: the driver sees its size and the 1, then
    // writes over it.
    const HRESULT hr = _property_set->Get(QuillonUsb, kQuillonLevelsItem, record.bytes, kLevelsBytes,
                                          record.bytes, kLevelsBytes, nullptr);
    if (FAILED(hr))
        return hr;
    _level_minimum = Field(record.bytes, 8);
    _level_maximum = Field(record.bytes, 12);
    return S_OK;
}

HRESULT CCapturerQuillon::ReadLevels(LONG* left, LONG* right) {
    if (!_property_set)
        return E_NOINTERFACE;
    LevelRecord record;
    const HRESULT hr = _property_set->Get(QuillonUsb, kQuillonLevelsItem, record.bytes, kLevelsBytes,
                                          record.bytes, kLevelsBytes, nullptr);
    if (FAILED(hr))
        return hr;
    // A range whose ends are equal can't place a level, so it counts as a failure and the outputs
    // stay untouched.
    if (Field(record.bytes, 16) == 0 || Field(record.bytes, 8) == Field(record.bytes, 12))
        return E_FAIL;
    *left = Field(record.bytes, 24);
    *right = Field(record.bytes, 28);
    return S_OK;
}

HRESULT CCapturerQuillon::WriteLevels(LONG left, LONG right) {
    if (!_property_set)
        return E_NOINTERFACE;
    // A fresh record, not the one read before: apart from the header and the two levels all its
    // fields go out as 0.
    LevelRecord record;
    PutField(record.bytes, 24, left);
    PutField(record.bytes, 28, right);
    // The box's answer is the caller's: a level it refused is not reported as set.
    return _property_set->Set(QuillonUsb, kQuillonLevelsItem, record.bytes, kLevelsBytes, record.bytes,
                              kLevelsBytes);
}

LONG CCapturerQuillon::Step() const {
    // Half the range over 50, in whole numbers: -10000 to 0 gives 5000 / 50 = 100, while a range
    // of 99 gives 49 / 50 = 0. Callers must test for 0 before dividing.
    return ((_level_minimum + _level_maximum) / 2 - _level_minimum) / 50;
}

namespace {

// The louder channel is the level, and the balance is the percentage by which the other is
// lowered, positive towards the right. With minimum 0, left 40 and right 80 give level 80 and
// balance 40 * 100 / 80 = 50.
void LevelAndBalance(LONG left, LONG right, LONG minimum, LONG* level, LONG* balance) {
    *level = std::max(left, right);
    // Equality comes first because two channels at the minimum would otherwise end in the last
    // branch as -100. The middle branch needs both above the minimum, which keeps its divisor
    // positive.
    if (left == right)
        *balance = 0;
    else if (minimum < std::min(left, right))
        *balance = std::clamp<LONG>((right - left) * 100 / (*level - minimum), -100, 100);
    else
        *balance = left < right ? 100 : -100;
}

// The inverse of LevelAndBalance: level 80, balance 50 and minimum 0 lower the left channel to 80
// - 50 * 80 / 100 = 40 and leave the right at 80.
void ChannelLevels(LONG level, LONG balance, LONG minimum, LONG maximum, LONG* left, LONG* right) {
    level = std::min(level, maximum);
    // At a balance of 100 or -100 the lowered channel lands exactly on the minimum.
    const LONG lowered = level - std::abs(balance) * (level - minimum) / 100;
    *left = balance > 0 ? lowered : level;
    *right = balance < 0 ? lowered : level;
}

}  // namespace

// Every call on the sound's parameters reads the driver's level range first, whatever it is for, and
// goes on whether or not the read succeeded.
HRESULT CCapturerQuillon::GetAudioControlParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    ReadRange();
    if (id == PRMID_AudioMono) {
        *value = 0;
        return S_OK;
    }
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CRawCapture::GetAudioControlParameter(id, value);
    LONG left = 0, right = 0, level = 0, balance = 0;
    const HRESULT hr = ReadLevels(&left, &right);
    if (FAILED(hr))
        return hr;
    LevelAndBalance(left, right, _level_minimum, &level, &balance);
    // The balance needs no step, so it is answered even where the range is too narrow for the
    // level scale.
    if (id == PRMID_AudioPan) {
        *value = balance;
        return S_OK;
    }
    // A range of under 100 units has no step to count the level in.
    const LONG step = Step();
    if (step <= 0)
        return E_FAIL;
    *value = (std::abs(_level_minimum) + level) / step;
    return S_OK;
}

HRESULT CCapturerQuillon::PutAudioControlParameter(GUID id, LONG value) {
    ReadRange();
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CRawCapture::PutAudioControlParameter(id, value);
    // The driver holds only left and right, so changing one parameter means reading both channels,
    // replacing the level or the balance, and writing both back. The other parameter is kept up to
    // whole-number rounding.
    LONG left = 0, right = 0, level = 0, balance = 0;
    const HRESULT hr = ReadLevels(&left, &right);
    if (FAILED(hr))
        return hr;
    LevelAndBalance(left, right, _level_minimum, &level, &balance);
    if (id == PRMID_AudioMixLevel) {
        const LONG step = Step();
        if (step <= 0)
            return E_FAIL;
        // The reverse of the reading: 75 on a range of -10000 to 0 becomes -10000 + 100 * 75 =
        // -2500. At 0 both channels sit on the minimum, so the balance reads back as 0.
        level = _level_minimum + step * value;
    } else {
        balance = value;
    }
    ChannelLevels(level, balance, _level_minimum, _level_maximum, &left, &right);
    return WriteLevels(left, right);
}

HRESULT CCapturerQuillon::GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CRawCapture::GetAudioControlParameterRange(id, minimum, maximum);
    // The limits are constants because Step already fits the driver's own range to 0 to 100.
    if (!minimum || !maximum)
        return E_POINTER;
    *minimum = id == PRMID_AudioMixLevel ? 0 : -100;
    *maximum = 100;
    return S_OK;
}

}  // namespace fw::capture

// The Tessel devices' capturers: the synchroniser in front of the tees, the separate sound device and
// its mixer, the crossbar and tuner, and the device formats.

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "capture/devices/tessel/tessel_library.h"
#include "capture/framework/card_capture.h"
#include "capture/framework/cpu_probe.h"
#include "capture/framework/encoder_settings.h"
#include "capture/framework/video_sources.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

// Shared by both devices: the base constructor hands these settings to CRawCapture, so a change
// here reaches the Pelko90 and the Lumo alike.
FrameworkSettings TesselSettings() {
    FrameworkSettings settings;
    settings.newer_build = true;
    settings.synchroniser_name = "New AV Synchronizer";
    return settings;
}

// By index: the tuner's sound on crossbar input 4, the line's on 5.
constexpr CrossbarSource kSources[] = {
    {"Video Composite", 0, 0, 2, 5}, {"Video SVideo", 1, 0, 3, 5}, {"Video Tuner", 2, 0, 1, 4}};

}  // namespace

// The ranges of the five picture properties come from a fixed table instead of a query to the
// device. Each pair is spread over a full entry, so the first row becomes {255, 0, 1, 128, 128,
// true}.
CCapturerEmpiaBase::CCapturerEmpiaBase(const Device& device)
    : CRawCapture(TesselSettings()), _device(device) {
    _device_mode = 0;
    const LONG ranges[5][2] = {{255, 128}, {63, 32}, {127, 64}, {63, 32}, {15, 2}};
    for (int property = 0; property < 5; ++property)
        _ranges[property] = {ranges[property][0], 0, 1, ranges[property][1], ranges[property][1], true};
    // Set once all five entries are filled, since it declares the table above to be complete.
    _ranges_read = true;
}

// The mixer is a raw handle that nothing else closes at the end; ReleaseGraph only forgets that it
// was chosen.
CCapturerEmpiaBase::~CCapturerEmpiaBase() {
    CloseMixer();
}

HRESULT CCapturerEmpiaBase::QueryInterface(REFIID iid, void** object) {
    // Only the TV device answers the tuner control.
    if (iid == ITlvnCaptureTunerControl::kIid && _device.tuner_name[0] == '\0') {
        // COM wants the caller's pointer cleared on a refusal, and a null address is reported as
        // E_POINTER rather than E_NOINTERFACE.
        if (object)
            *object = nullptr;
        return object ? E_NOINTERFACE : E_POINTER;
    }
    return CRawCapture::QueryInterface(iid, object);
}

// Class 1 needs the higher clock throughout. MPEG-2 at level 3, for example, asks for 2800 there
// and 2600 on the other classes, while DV ignores the level. Whatever has no rule of its own gets
// 1000.
LONG CCapturerEmpiaBase::MinimumClock(LONG format, LONG level) {
    const bool amd = CapturerCpuProbe::VendorClass() == 1;
    if (format == kVideoMpeg2 && level == 3)
        return amd ? 2800 : 2600;
    if (format == kVideoMpeg2 && level == 2)
        return amd ? 2400 : 2000;
    if (format == kVideoDv)
        return amd ? 2800 : 2400;
    return 1000;
}

std::unique_ptr<CCaptureParamSet> CCapturerEmpiaBase::CreateParamSet() {
    return std::make_unique<CCaptureTesselParamSet>(this);
}

// The list is rebuilt on each call, but in a member, because the returned span only points at it;
// a local array would be gone by the time the caller reads it. The final 0 is part of the span.
std::span<const ULONG> CCapturerEmpiaBase::ProfileResourceIds() {
    const int vendor = CapturerCpuProbe::VendorClass();
    const LONGLONG clock = CapturerCpuProbe::ClockMhz();
    // Class 2 passes at any clock. At 2600, class 0 passes and yields 111 and 115, whereas class 1
    // fails and yields 112 and 116. The limits are the DV ones of MinimumClock.
    const bool dv = vendor == 2 || (vendor == 1 && clock >= 2800) || (vendor == 0 && clock >= 2400);
    _profile_ids = {105, 106, 107, 108, 109, 110, dv ? 111u : 112u, 113, 114, dv ? 115u : 116u, 117, 118, 0};
    return _profile_ids;
}

// Built on the first call and then shared by every capturer, so the returned pointer outlives the
// object that handed it out.
const ProfileResources* CCapturerEmpiaBase::ProfileLibrary() {
    static const ProfileTable table(StandardProfileDocuments());
    return &table;
}

// ---- video sources

HRESULT CCapturerEmpiaBase::LoadCrossbarAndTuner() {
    // Both tests are needed: ReleaseGraph clears the flag but keeps the filter, so a valid
    // crossbar alone does not prove that its connections still stand.
    if (_crossbar.IsValid() && _crossbar_loaded)
        return S_OK;
    const HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    // An empty name means a device without a tuner. Otherwise the old tuner filter leaves the
    // graph before FindTuner looks for it again, so that two never stand side by side.
    if (!TunerDeviceName().empty()) {
        if (_tuner_filter.IsValid()) {
            _tuner_filter.RemoveFromGraph();
            _tuner_filter.Release();
        }
        _tuner = nullptr;
        FindTuner();
    }
    if (_crossbar.IsValid()) {
        _crossbar.RemoveFromGraph();
        _crossbar.Release();
    }
    const std::string name = CrossbarDeviceName();
    ComPtr<IBaseFilter> present;
    // A crossbar of the same name that _crossbar does not hold would otherwise stay in the graph
    // beside the new one.
    if (SUCCEEDED(_graph.FindFilterByName(name.c_str(), present.GetAddressOf())) && present)
        _graph.Get()->RemoveFilter(present.Get());
    // hr is a success code here, so PrepareDevice can still build a picture without source
    // switching. The flag stays false and the next call tries again.
    if (!AttachNamedDevice(AM_KSCATEGORY_CROSSBAR, name, _graph, _crossbar))
        return hr;  // no crossbar: the load stays undone
    // Input 1 is the video input kSources gives for the tuner, so routing to that source picks up
    // this very connection.
    if (_tuner_filter.IsValid())
        _graph.Connect(_tuner_filter.GetOutputPin(0), _crossbar.GetInputPin(1), 0);
    // Output 0 is the one SetVideoSource routes the picture to, and so the one that has to feed
    // the device.
    _graph.Connect(_crossbar.GetOutputPin(0), _device_filter.GetInputPin(0), 0);
    _crossbar_loaded = true;
    return S_OK;
}

// The count is 2 or 3 by device. The tuner is the last row of kSources, so a device with two
// sources simply leaves it off the end.
HRESULT CCapturerEmpiaBase::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = _device.source_count;
    return S_OK;
}

// Answered from the constant table alone, so a caller can list the sources before a graph or
// crossbar exists.
HRESULT CCapturerEmpiaBase::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    return TableSourceInfo(kSources, index, name, type, type_index);
}

HRESULT CCapturerEmpiaBase::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    // The current source is read back from the live crossbar, which therefore has to be loaded
    // before the table can be matched against it.
    const HRESULT hr = LoadCrossbarAndTuner();
    if (FAILED(hr))
        return hr;
    return TableRoutedSource(kSources, _crossbar, name, type, type_index);
}

// The source is found by its type alone; the second argument is ignored because the table holds
// one source of each type.
HRESULT CCapturerEmpiaBase::SetVideoSource(LONG type, LONG) {
    const HRESULT loaded = LoadCrossbarAndTuner();
    if (FAILED(loaded))
        return loaded;
    const CrossbarSource* chosen = TableSourceOfType(kSources, type, 0);
    // A type that the table does not hold leaves the routing as it is and still counts as success.
    if (!chosen)
        return loaded;
    const ComPtr<IAMCrossbar> crossbar = CrossbarControl(_crossbar);
    if (!crossbar)
        return E_POINTER;
    // Output 0 carries the picture and output 1 the sound, and they are switched separately. For
    // the tuner this gives Route(0, 1) and then Route(1, 4). Only the picture's result goes back
    // to the caller.
    const HRESULT hr = crossbar->Route(0, chosen->video_input);
    crossbar->Route(1, chosen->sound_input);
    return hr;
}

// ---- the mixer

void CCapturerEmpiaBase::CloseMixer() {
    // Clearing both members makes a second call harmless and forces ChooseMixer to search again.
    if (_mixer)
        mixerClose(_mixer);
    _mixer = nullptr;
    _mixer_chosen = false;
}

// Finds the mixer that bears the sound device's name, then notes its volume and mute controls. The
// level methods call it first, and after one success it returns at once.
HRESULT CCapturerEmpiaBase::ChooseMixer() {
    if (_mixer_chosen)
        return S_OK;
    // A handle can be left over from an attempt that failed half way, or from before ReleaseGraph
    // cleared the flag; it is closed here so that it does not leak.
    CloseMixer();
    const UINT count = mixerGetNumDevs();
    if (count == 0)
        return E_FAIL;
    const std::string wanted = AudioDeviceName();
    for (UINT device = 0; device < count; ++device) {
        HMIXER mixer = nullptr;
        MIXERCAPSA caps{};
        // A mixer that will not open is passed over, as the wanted one may come later in the list.
        if (mixerOpen(&mixer, device, 0, 0, 0) != MMSYSERR_NOERROR)
            continue;
        if (mixerGetDevCapsA(device, &caps, sizeof caps) != MMSYSERR_NOERROR ||
            strcasecmp(caps.szPname, wanted.c_str()) != 0) {
            // Opened only to be compared, so a handle with the wrong name has to be closed before
            // the loop moves on.
            mixerClose(mixer);
            continue;
        }
        // The last device of the name is the one.
        if (_mixer)
            mixerClose(_mixer);
        _mixer = mixer;
    }
    if (!_mixer)
        return E_FAIL;
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwDestination = 0;
    MIXERCONTROLA controls[2]{};
    MIXERLINECONTROLSA list{};
    list.cbStruct = sizeof list;
    list.cControls = 2;
    list.cbmxctrl = sizeof(MIXERCONTROLA);
    list.pamxctrl = controls;
    if (mixerGetLineInfoA(_mixer, &line, MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
        return E_FAIL;
    // The control query below goes by line id, which is known only after the destination line has
    // been read.
    list.dwLineID = line.dwLineID;
    if (mixerGetLineControlsA(_mixer, &list, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
        return E_FAIL;
    // Controls are told apart by type, so their order does not matter. A slot left zeroed matches
    // neither type and is skipped.
    for (const MIXERCONTROLA& control : controls) {
        if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
            _volume_control = control.dwControlID;
            _volume_items = control.cMultipleItems;
            _volume_minimum = static_cast<LONG>(control.Bounds.dwMinimum);
            _volume_maximum = static_cast<LONG>(control.Bounds.dwMaximum);
        } else if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
            _mute_control = control.dwControlID;
        }
    }
    // Takes the mute off when the mixer is chosen, since a level set on a muted line would not be
    // heard. It writes only if the mute reads as on.
    if (_mute_control) {
        DWORD mute = 0;
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = _mute_control;
        details.cChannels = 1;
        details.cbDetails = sizeof mute;
        details.paDetails = &mute;
        if (mixerGetControlDetailsA(_mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR &&
            mute != 0) {
            mute = 0;
            mixerSetControlDetails(_mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE);
        }
    }
    // Set last, so that a failure at any step above makes the next call start over with
    // CloseMixer.
    _mixer_chosen = true;
    return S_OK;
}

// Handles the mix level and leaves every other id to the base class. Before a first
// PutAudioControlParameter it answers 0, the starting value of _mix_level.
HRESULT CCapturerEmpiaBase::GetAudioControlParameter(GUID id, LONG* value) {
    if (id != PRMID_AudioMixLevel)
        return CRawCapture::GetAudioControlParameter(id, value);
    if (!value)
        return E_POINTER;
    if (FAILED(ChooseMixer()))
        return E_FAIL;
    DWORD channels[2]{};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = _volume_control;
    details.cChannels = 2;
    details.cMultipleItems = _volume_items;
    details.cbDetails = sizeof channels[0];
    details.paDetails = channels;
    mixerGetControlDetailsA(_mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    // The level is the one last set through this capturer.
    *value = _mix_level / kTesselMixerUnits;
    return S_OK;
}

HRESULT CCapturerEmpiaBase::PutAudioControlParameter(GUID id, LONG value) {
    if (id != PRMID_AudioMixLevel)
        return CRawCapture::PutAudioControlParameter(id, value);
    if (FAILED(ChooseMixer()))
        return E_FAIL;
    // Level 50 becomes 32750 and level 100 becomes 65500; the division in GetAudioControlParameter
    // gives back exactly the number put. Storing it after ChooseMixer keeps the old level when
    // there is no mixer.
    _mix_level = value * kTesselMixerUnits;
    DWORD channels[2]{};
    // Both channels get the same amount, so a balance set elsewhere is levelled out.
    channels[0] = channels[1] = static_cast<DWORD>(_mix_level);
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = _volume_control;
    details.cChannels = 2;
    // The mixer call expects the item count the control itself reported, which ChooseMixer saved.
    details.cMultipleItems = _volume_items;
    details.cbDetails = sizeof channels[0];
    details.paDetails = channels;
    mixerSetControlDetails(_mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE);
    return S_OK;
}

// The range is fixed in level steps, independent of the control's own bounds, so it can be asked
// for without opening a mixer.
HRESULT CCapturerEmpiaBase::GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) {
    if (id != PRMID_AudioMixLevel)
        return CRawCapture::GetAudioControlParameterRange(id, minimum, maximum);
    if (!minimum || !maximum)
        return E_POINTER;
    *minimum = 0;
    *maximum = 100;
    return S_OK;
}

// ---- device formats

HRESULT CCapturerEmpiaBase::SetCaptureSize(LONG resolution) {
    // PrepareDevice calls this before it joins the device to the synchroniser, because the format
    // has to be on the pin when the connection agrees its media type.
    if (!_device_filter.IsValid())
        return E_POINTER;
    const EPin pin = _device_filter.GetOutputPin(0);
    ComPtr<IAMStreamConfig> config;
    const HRESULT hr = pin.IsValid()
                           ? pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress())
                           : E_FAIL;
    if (FAILED(hr))
        return hr;
    LONG width = 0, height = 0, standard = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    return SetCardVideoFormat(config.Get(), width, height, standard, false);
}

HRESULT CCapturerEmpiaBase::SetAudioSampleRate(LONG rate) {
    if (!_audio_filter.IsValid() || rate == 0)
        return E_POINTER;
    // Only 48000 is asked of the device. A rate of 44100 just sets the flag and returns success
    // without touching the pin.
    if (rate != 48000) {
        // The device stays at its own rate; the record graph resamples.
        _resample_audio = true;
        return S_OK;
    }
    const EPin pin = _audio_filter.GetOutputPin(0);
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = pin.IsValid()
                     ? pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress())
                     : E_FAIL;
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    hr = config->GetFormat(&mt);
    if (FAILED(hr) || !mt)
        return FAILED(hr) ? hr : E_FAIL;
    // The major type is looked at before the media type is freed. GetFormat allocates that block
    // and the caller has to delete it on each path that received one.
    const bool audio = mt->majortype == MEDIATYPE_Audio;
    DeleteMediaType(mt);
    return audio ? SetCardAudioFormat(config.Get(), rate) : E_NOINTERFACE;
}

// ---- graphs

void CCapturerEmpiaBase::TeardownGraph() {
    CRawCapture::TeardownGraph();
    _dropped_frames = nullptr;
}

void CCapturerEmpiaBase::ReleaseGraph() {
    // Teardown runs first, while the synchroniser and the sound filter are still held.
    TeardownGraph();
    // Only the choice is dropped here. The handle stays open until ChooseMixer or the destructor
    // closes it.
    _mixer_chosen = false;
    _crossbar_loaded = false;
    _synchroniser.Release();
    if (_audio_filter.IsValid()) {
        // Removal has to precede Release, which gives up the reference needed to take the filter
        // out.
        _audio_filter.RemoveFromGraph();
        _audio_filter.Release();
    }
}

HRESULT CCapturerEmpiaBase::Stop() {
    // Less than ReleaseGraph does: the mixer choice and the crossbar flag are not reset here.
    TeardownGraph();
    return S_OK;
}

// Common start of preview and recording. The picture is joined to synchroniser input 0 and the
// sound to input 1, and the callers carry on from the synchroniser's two outputs.
HRESULT CCapturerEmpiaBase::PrepareDevice() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    TeardownGraph();
    if (_audio_filter.IsValid()) {
        _audio_filter.RemoveFromGraph();
        _audio_filter.Release();
    }
    LONG standard = 0, size = 0, rate = 0;
    // The first failure skips the remaining steps. The standard comes before the size because a
    // 576-line picture belongs to PAL and a 480-line one to NTSC.
    HRESULT hr = GetCaptureParameter(PRMID_VideoStandard, &standard);
    if (SUCCEEDED(hr))
        hr = SetVideoStandard(standard);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_CaptureSize, &size);
    if (SUCCEEDED(hr))
        hr = SetCaptureSize(size);
    if (FAILED(hr))
        return hr;
    // A synchroniser that cannot be made or joined leaves nothing to record: a failure.
    _synchroniser.Release();
    if (!Create(_synchroniser, CLSID_CaptureSynchroniser, "AV Synchroniser") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), _synchroniser.GetInputPin(0), 0))
        return E_FAIL;
    DeviceLookup devices(CLSID_WdmAudioDeviceCategory);
    ComPtr<IBaseFilter> filter;
    const std::string audio = AudioDeviceName();
    // Sound comes from a separate device that is found by name. Without it the build fails, as the
    // synchroniser's second input would stay empty.
    if (!devices.FindByFriendlyName(audio) || !devices.BindFilter(&filter))
        return E_FAIL;
    // Attach reports some failures by throwing a heap object, which has to be deleted here and
    // turned into a result code for the callers.
    try {
        if (!_audio_filter.Attach(filter.Get(), _graph, "Audio"))
            return E_FAIL;
    } catch (ComException* error) {
        delete error;
        return E_FAIL;
    }
    hr = GetCaptureParameter(PRMID_AudioSampleRate, &rate);
    if (FAILED(hr))
        return hr;
    // Has to come before the connection below, which fixes the format. A device that refuses the
    // rate does not end the build.
    SetAudioSampleRate(rate);
    if (!_graph.Connect(_audio_filter.GetOutputPin(0), _synchroniser.GetInputPin(1), 0))
        return E_FAIL;
    // The result is not checked, so a device without a working crossbar can still deliver whatever
    // input it has.
    LoadCrossbarAndTuner();
    return S_OK;
}

HRESULT CCapturerEmpiaBase::PrepareSourcePins() {
    const HRESULT hr = PrepareDevice();
    if (FAILED(hr))
        return hr;
    // Each synchroniser output gets a tee, so that one stream can serve recording and preview at
    // once.
    if (!Create(_video_tee_slot, VideoTeeClass(), "Video InfTee") ||
        !Create(_audio_tee_slot, AudioTeeClass(), "Audio InfTee") ||
        !_graph.Connect(_synchroniser.GetOutputPin(0), _video_tee_slot.GetInputPin(0), 0) ||
        !_graph.Connect(_synchroniser.GetOutputPin(1), _audio_tee_slot.GetInputPin(0), 0))
        return E_FAIL;
    // On both tees output 0 goes to recording and output 1 to preview; the inherited members pass
    // the pins on.
    _video_capture = _video_tee_slot.GetOutputPin(0);
    _video_preview = _video_tee_slot.GetOutputPin(1);
    _audio_capture = _audio_tee_slot.GetOutputPin(0);
    _audio_preview = _audio_tee_slot.GetOutputPin(1);
    return S_OK;
}

HRESULT CCapturerEmpiaBase::BuildPreviewGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    _preview_scaler = true;
    HRESULT hr = PrepareDevice();
    if (FAILED(hr))
        return hr;
    // With no recording there is nothing to share, so the synchroniser's outputs feed the preview
    // directly without tees. The grabbers follow afterwards because they are put into connections
    // that must already exist.
    hr = BuildRawPreviewGraph(2, _synchroniser.GetOutputPin(0), _synchroniser.GetOutputPin(1));
    InsertAudioGrabber(_graph, _synchroniser, 1);
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, _synchroniser, 0);
    return hr;
}

// ---- the two devices

namespace {

// The empty tuner name makes QueryInterface refuse the tuner control and LoadCrossbarAndTuner skip
// the tuner, and the count of 2 hides its row of kSources.
const CCapturerEmpiaBase::Device kPelko90{
    CLSID_CapturerTessel, "Brisca Pelko90", "Brisca Pelko90 Crossbar", "", "Brisca Pelko90 Audio Device", 2};
// The crossbar, tuner and sound names carry 2821 but the capture device's does not, so none can be
// derived from another.
const CCapturerEmpiaBase::Device kLumoUsb2{CLSID_CapturerGarvel,      "Lumo USB2",
                                           "Lumo USB2 2821 Crossbar", "Lumo USB2 2821 TVTuner",
                                           "Lumo USB2 2821 Audio",    3};

}  // namespace

CCapturerTessel::CCapturerTessel() : CCapturerEmpiaBase(kPelko90) {}
CCapturerGarvel::CCapturerGarvel() : CCapturerEmpiaBase(kLumoUsb2) {}

}  // namespace fw::capture

#include "support/simulated_devices.h"

#include <cstdlib>
#include <map>

#include "platform/object/utf.h"

namespace fw::test {
namespace {

constexpr LONGLONG kNtscInterval = 333667;
constexpr LONGLONG kPalInterval = 400000;

std::vector<SimulatedVideoFormat> CameraFormats() {
    return {{MEDIASUBTYPE_YUY2, 720, 480, kNtscInterval},
            {MEDIASUBTYPE_YUY2, 640, 480, kNtscInterval},
            {MEDIASUBTYPE_YUY2, 720, 576, kPalInterval},
            {MEDIASUBTYPE_YUY2, 352, 288, kPalInterval}};
}

std::vector<SimulatedVideoFormat> SmallCardFormats() {
    return {{MEDIASUBTYPE_YUY2, 352, 288, kPalInterval}, {MEDIASUBTYPE_YUY2, 320, 240, kNtscInterval}};
}

std::vector<SimulatedVideoFormat> MjpegFormats() {
    return {{MEDIASUBTYPE_MJPG, 720, 480, kNtscInterval},
            {MEDIASUBTYPE_MJPG, 720, 576, kPalInterval},
            {MEDIASUBTYPE_MJPG, 640, 480, kNtscInterval}};
}

std::vector<SimulatedProcAmp> UsualProcAmp() {
    return {{VideoProcAmp_Brightness, 0, 255, 1, 128},
            {VideoProcAmp_Contrast, 0, 127, 1, 64},
            {VideoProcAmp_Hue, -180, 180, 1, 0},
            {VideoProcAmp_Saturation, 0, 200, 1, 100}};
}

// Composite on input 0, S-Video on 1, line sound on 2.
std::vector<SimulatedCrossbarPin> ZoranCrossbarInputs() {
    return {{PhysConn_Video_Composite, 2}, {PhysConn_Video_SVideo, 2}, {PhysConn_Audio_Line, 0}};
}
std::vector<SimulatedCrossbarPin> ZoranCrossbarOutputs() {
    return {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}};
}

const std::vector<SimulatedModel> kModels{
    {"camera", "Simulated USB Camera", "A plain camera with a microphone", StreamKind::kRaw, CameraFormats(), 720,
     576, true, 0, {}, {}, false, UsualProcAmp(), {"USB\\VID_F00D&PID_0001"}},
    {"card", "Simulated Analog Capture Card", "A TV card with a tuner, two composite inputs and S-Video",
     StreamKind::kRaw, CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     {{PhysConn_Video_Tuner, 4}, {PhysConn_Video_Composite, 5}, {PhysConn_Video_Composite, 5},
      {PhysConn_Video_SVideo, 5}, {PhysConn_Audio_Tuner, 0}, {PhysConn_Audio_Line, 1}},
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, true, UsualProcAmp(),
     {"PCI\\VEN_F00D&DEV_7130"}},
    {"small-card", "Simulated Small Capture Card", "A capture card whose pictures are at most 352x288",
     StreamKind::kRaw, SmallCardFormats(), 352, 288, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B,
     {{PhysConn_Video_Composite, 1}, {PhysConn_Audio_Line, 0}},
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, false, UsualProcAmp(),
     {"PCI\\VEN_F00D&DEV_7131"}},
    {"mjpeg-camera", "Simulated MJPEG Camera", "A camera that compresses its pictures itself, with a microphone",
     StreamKind::kMjpeg, MjpegFormats(), 720, 576, true, 0, {}, {}, false, UsualProcAmp(), {"USB\\VID_F00D&PID_0002"}},
    {"dvcam", "Simulated DV Camcorder", "A DV camcorder with its tape, whose sound is in the DV stream",
     StreamKind::kDvTape, {}, 720, 576, false, 0, {}, {}, false, {}, {"1394\\F00D&DV_CAMCORDER"}},
    // Analog cards with an MJPEG codec in the capturer: composite and S-Video on a crossbar.
    {"zoran-pelko80", "Talverne Pelko 80", "An analog capture box: composite, S-Video and line sound",
     StreamKind::kRaw, CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"USB\\VID_F00D&PID_0A80"}},
    {"zoran-corbel", "Talverne Corbel", "An analog capture card: composite, S-Video and line sound", StreamKind::kRaw,
     CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"PCI\\VEN_F00D&DEV_0C0B"}},
    {"zoran-selvi", "Talverne SELVI", "An analog capture card: composite, S-Video and line sound", StreamKind::kRaw,
     CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"PCI\\VEN_F00D&DEV_05E1"}},
    {"zoran-selvi2", "Talverne SELVI 2", "An analog capture card: composite, S-Video and line sound",
     StreamKind::kRaw, CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"PCI\\VEN_F00D&DEV_05E2"}},
};

std::mutex g_plugged_mutex;
std::map<LONG, std::weak_ptr<SimulatedDeviceState>> g_plugged;
LONG g_next_number = 1;

}  // namespace

// The twins' class table, in the simulated filters' file.
extern const ModuleRecord kSimulatedModule;

const std::vector<SimulatedModel>& SimulatedModels() { return kModels; }

const SimulatedModel* FindSimulatedModel(std::string_view key_or_name) {
    for (const SimulatedModel& model : kModels)
        if (model.key == key_or_name || model.friendly_name == key_or_name)
            return &model;
    return nullptr;
}

SimulatedDeviceState::SimulatedDeviceState(const SimulatedModel& model_, std::string source_)
    : model(model_), source(std::move(source_)) {}

HRESULT SimulatedDeviceState::Call(const std::string& call) {
    std::lock_guard lock(_mutex);
    _calls.push_back(call);
    for (auto it = _failures.begin(); it != _failures.end(); ++it) {
        if (call.rfind(it->first, 0) == 0) {
            const HRESULT result = it->second;
            _failures.erase(it);
            return result;
        }
    }
    return S_OK;
}

std::vector<std::string> SimulatedDeviceState::Calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

void SimulatedDeviceState::ClearCalls() {
    std::lock_guard lock(_mutex);
    _calls.clear();
}

void SimulatedDeviceState::FailNext(std::string prefix, HRESULT result) {
    std::lock_guard lock(_mutex);
    _failures.emplace_back(std::move(prefix), result);
}

SimulatedDevice::SimulatedDevice(const SimulatedModel& model, std::string source)
    : _state(std::make_shared<SimulatedDeviceState>(model, std::move(source))) {
    RegisterModule(kSimulatedModule);
    {
        std::lock_guard lock(g_plugged_mutex);
        _number = g_next_number++;
        g_plugged[_number] = _state;
    }
    const auto record = [this, &model](REFCLSID category, std::string name, REFCLSID clsid) {
        graph::DeviceRecord device;
        device.category = category;
        device.friendly_name = Utf8ToUtf16(name);
        device.clsid = clsid;
        device.properties.emplace_back(u"Description", COleVariant(model.description));
        device.properties.emplace_back(u"SimulatedDevice", COleVariant(_number));
        _keys.push_back(graph::RegisterDevice(device));
    };
    record(CLSID_VideoInputDeviceCategory, std::string(model.friendly_name),
           model.kind == StreamKind::kDvTape ? CLSID_SimulatedDvCamcorder : CLSID_SimulatedCaptureFilter);
    if (!model.crossbar_inputs.empty())
        record(AM_KSCATEGORY_CROSSBAR, std::string(model.friendly_name) + " Crossbar", CLSID_SimulatedCrossbar);
    if (model.tuner)
        record(AM_KSCATEGORY_TVTUNER, std::string(model.friendly_name) + " Tuner", CLSID_SimulatedTuner);
    _hardware_key = graph::AddHardwareIds(model.hardware_ids);
}

SimulatedDevice::~SimulatedDevice() { Unplug(); }

void SimulatedDevice::Unplug() {
    for (int key : _keys)
        graph::UnregisterDevice(key);
    _keys.clear();
    if (_hardware_key) {
        graph::RemoveHardwareIds(_hardware_key);
        _hardware_key = 0;
    }
    std::lock_guard lock(g_plugged_mutex);
    g_plugged.erase(_number);
}

std::shared_ptr<SimulatedDeviceState> SimulatedDevice::Find(LONG number) {
    std::lock_guard lock(g_plugged_mutex);
    const auto found = g_plugged.find(number);
    return found == g_plugged.end() ? nullptr : found->second.lock();
}

std::vector<std::unique_ptr<SimulatedDevice>> PlugInFromEnvironment(std::string* error) {
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    const char* list = std::getenv("FW_SIMULATED_DEVICES");
    if (!list)
        return devices;
    std::string text(list);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        std::string source;
        if (const size_t equals = item.find('='); equals != std::string::npos) {
            source = item.substr(equals + 1);
            item.resize(equals);
        }
        const SimulatedModel* model = FindSimulatedModel(item);
        if (!model) {
            if (error)
                *error = "no simulated device model \"" + item + "\"";
            return {};
        }
        devices.push_back(std::make_unique<SimulatedDevice>(*model, source));
    }
    return devices;
}

}  // namespace fw::test

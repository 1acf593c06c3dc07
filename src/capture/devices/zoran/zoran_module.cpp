// The MJPEG library's module record, class table, registration and profiles.

#include "capture/devices/zoran/zoran_library.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{9D3A51C2-6F04-4B8E-A7D1-3C85E2F06B49}");
constexpr GUID kTypeLibrary = MakeGuid("{783C4666-9953-4689-9E0E-77474F45AA40}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryZoran>(outer, iid, object);
}

const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerPelko80, "CapturerPelko80", "Talverne Capturer Class for Pelko 80",
     "Talverne Capturer Class for Pelko 80"},
    {CLSID_CapturerCorbel, "CapturerCorbel", "Talverne Capturer Class for Corbel",
     "Talverne Capturer Class for Corbel"},
    {CLSID_CapturerSelvi, "CapturerSelvi", "Talverne Capturer Class for Selvi",
     "Talverne Capturer Class for Selvi"},
    {CLSID_CapturerSelvi2, "CapturerSelvi2", "Talverne Capturer Class for Selvi2",
     "Talverne Capturer Class for Selvi2"}};

const CaptureLibraryRegistration kRegistration{
    "IngestZoran",
    "IngestZoran.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryZoran, "CapturerFactoryZoran", "Talverne Capturer Factory for Zoran devices",
     "Talverne Capturer Factory for Zoran based devices"},
    "",
    1,
    kCapturers};

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryZoran, "Talverne Capturer Factory for Zoran devices", &CreateFactory},
    {CLSID_CapturerPelko80, "Talverne Capturer Class for Pelko 80", &CreatePlain<CCapturerPelko80>},
    {CLSID_CapturerCorbel, "Talverne Capturer Class for Corbel", &CreatePlain<CCapturerCorbel>},
    {CLSID_CapturerSelvi, "Talverne Capturer Class for Selvi", &CreatePlain<CCapturerSelvi>},
    {CLSID_CapturerSelvi2, "Talverne Capturer Class for Selvi2", &CreatePlain<CCapturerSelvi2>},
};
const ModuleRecord kModule{"IngestZoran.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
const ModuleRegistration kModuleRegistration{kModule};

// A longer name before the one it contains.
constexpr NamedCapturer kDevices[] = {{"Talverne SELVI 2", CLSID_CapturerSelvi2},
                                      {"Talverne Pelko 80", CLSID_CapturerPelko80},
                                      {"Talverne Corbel", CLSID_CapturerCorbel},
                                      {"Talverne SELVI", CLSID_CapturerSelvi}};

using Elements = std::vector<std::pair<std::string_view, std::string_view>>;
const Elements kAudio{
    {"EncodingFormat", "PCM"}, {"Channels", "2"}, {"SampleRate", "44100"}, {"SampleSize", "16"}};
Elements Video(std::string_view size, std::string_view rate, std::string_view quality) {
    return {
        {"EncodingFormat", "MJPEG"}, {"Resolution", size}, {"FrameRate", rate}, {"EncodingQuality", quality}};
}

const std::vector<ProfileDocument> kDocuments{
    {105, "AVI", "Good", "Good Quality", 1, "{7D92A106-7DF0-4d6e-B353-F086D63AC717}", "NTSC", "AVI", "None",
     Video("240x180", "29.97", "16"), kAudio},
    {106, "AVI", "Better", "Better Quality", 2, "{8E80C83A-E6A6-4310-8119-82F902BA63FA}", "NTSC", "AVI",
     "None", Video("320x240", "29.97", "16"), kAudio},
    {107, "AVI", "Best", "Best Quality", 3, "{4FE696D3-C0A6-487e-9B38-390AD3593CCD}", "NTSC", "AVI", "None",
     Video("320x240", "29.97", "19"), kAudio},
    {108, "AVI", "Good", "Good Quality", 1, "{CB66D121-F1C3-4a59-A9B6-BD6FE942C1DB}", "PAL", "AVI", "None",
     Video("240x180", "25", "16"), kAudio},
    {109, "AVI", "Better", "Better Quality", 2, "{D23147CA-E5C1-4ed5-9765-0747B6250012}", "PAL", "AVI",
     "None", Video("352x288", "25", "16"), kAudio},
    {110, "AVI", "Best", "Best Quality", 3, "{C3DD2C24-9892-4f52-9844-884FA2B45789}", "PAL", "AVI", "None",
     Video("352x288", "25", "19"), kAudio},
};

}  // namespace

HRESULT CCapturerFactoryZoran::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    // Never fails: an unknown device gets GUID_NULL.
    *device_id = CapturerForFriendlyName(moniker, kDevices);
    return S_OK;
}

HRESULT CCapturerFactoryZoran::CanSupportDevice(IMoniker* moniker) {
    return CapturerForFriendlyName(moniker, kDevices) == GUID_NULL ? E_FAIL : S_OK;
}

const ProfileResources& ZoranProfiles() {
    static const ProfileTable table(kDocuments);
    return table;
}

const ModuleRecord& ZoranCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& ZoranLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture

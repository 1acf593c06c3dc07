// The Cirrus box library's module record, class table, registration, profiles and the Clipcase-B's
// audio gains.

#include <algorithm>

#include "capture/devices/cirrus/cirrus_library.h"
#include "capture/framework/hardware_search.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{3F6B82D1-0C47-4E9A-B25D-8E1F70A4C639}");
constexpr GUID kTypeLibrary = MakeGuid("{EC90F6B6-0098-43BA-B0D2-0B98FDA53904}");
constexpr LONG kMaximumGain = 177;
// Both level conversions change slope at this gain: interface levels 0 to 50 spread over gains 0
// to 89, and levels 50 to 100 over 89 to 177.
constexpr LONG kMiddleGain = 89;

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryCirrus2>(outer, iid, object);
}

// A box has one entry here for registration, one in kClasses that pairs its class identifier with
// its creator, and one in GetDeviceId's product table. A new box needs all three under the same
// identifier.
const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerWickam, "CapturerWickam", "Talverne Capturer Class for Talverne Wickam capture device",
     "Talverne Capturer Class for Talverne Wickam capture device"},
    {CLSID_CapturerPelkoB, "CapturerPelkoB", "Talverne Capturer Class for Talverne PelkoB capture device",
     "Talverne Capturer Class for Talverne PelkoB capture device"},
    {CLSID_CapturerClipcaseB, "CapturerClipcaseB",
     "Talverne Capturer Class for Talverne Clipcase-B capture device",
     "Talverne Capturer Class for Talverne Clipcase-B capture device"}};

const CaptureLibraryRegistration kRegistration{"IngestCirrus",
                                               "IngestCirrus.dll",
                                               kAppId,
                                               kTypeLibrary,
                                               {CLSID_CapturerFactoryCirrus2, "CapturerFactoryCirrus2",
                                                "Talverne Capturer Factory for Cirrus2 based devices",
                                                "Talverne Capturer Factory for Cirrus2 based devices"},
                                               "Cirrus Logic USB-DVR2 Source",
                                               0x50003,
                                               kCapturers};

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryCirrus2, "Talverne Capturer Factory for Cirrus2 based devices", &CreateFactory},
    {CLSID_CapturerWickam, "Talverne Capturer Class for Talverne Wickam", &CreatePlain<CCapturerWickam>},
    {CLSID_CapturerPelkoB, "Talverne Capturer Class for Talverne PelkoB", &CreatePlain<CCapturerPelkoB>},
    {CLSID_CapturerClipcaseB, "Talverne Capturer Class for Talverne Clipcase-B",
     &CreatePlain<CCapturerClipcaseB>},
};
const ModuleRecord kModule{"IngestCirrus.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

// The first product found present decides the answer, in table order, and the moniker plays no
// part. If that box's device node reports a problem, E_FAIL is returned with the identifier
// already written, and the later products are not tried. With no box present the identifier stays
// GUID_NULL.
HRESULT CCapturerFactoryCirrus2::GetDeviceId(IMoniker*, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    *device_id = GUID_NULL;
    static constexpr struct {
        const char* product;
        const CLSID* clsid;
    } kProducts[] = {
        {"0205", &CLSID_CapturerPelkoB}, {"0302", &CLSID_CapturerWickam}, {"0204", &CLSID_CapturerClipcaseB}};
    for (const auto& product : kProducts) {
        const std::optional<PresentHardware> found =
            FindPresentHardware("USB", std::string(kCirrusUsbVendor) + "&PID_" + product.product);
        if (!found)
            continue;
        *device_id = *product.clsid;
        // A box that no driver has taken cannot capture.
        return (found->node_status & kDeviceNodeHasProblem) ? E_FAIL : S_OK;
    }
    return E_FAIL;
}

const ProfileResources& CirrusProfiles() {
    // Both statics are built once, on the first call. The documents come first because the table
    // is constructed from them, and as statics they also outlive it.
    static const std::vector<ProfileDocument> documents = StandardMpegProfilesFrom(107);
    static const ProfileTable table(documents);
    return table;
}

const ModuleRecord& CirrusCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& CirrusLibraryRegistration() {
    return kRegistration;
}

// ---- the Clipcase-B's gains

void CirrusLevelAndPan(LONG left, LONG right, LONG* level, LONG* pan) {
    *level = std::max(left, right);
    // The pan is the quieter side's shortfall as a percentage of the louder side, negative towards
    // the left. Gains of 177 and 89 give (89 - 177) * 100 / 177 = -49, the fraction being dropped.
    // Equal gains, including two zeros, read as the centre, so no division by 0 arises.
    if (left == right)
        *pan = 0;
    else if (left < right)
        *pan = left == 0 ? 100 : (right - left) * 100 / right;
    else
        *pan = right == 0 ? -100 : (right - left) * 100 / left;
    *pan = std::clamp<LONG>(*pan, -100, 100);
}

void CirrusGains(LONG pan, LONG level, LONG* left, LONG* right) {
    level = std::min(level, kMaximumGain);
    *left = *right = level;
    // The side away from the pan loses that percentage of the level. Level 177 with pan -49 leaves
    // the left at 177 and gives the right 177 - 86 = 91; whole-number division makes this close
    // to, not equal to, the 89 that yields that pan.
    const LONG reduced = level - level * std::abs(pan) / 100;
    if (pan < 0)
        *right = reduced;
    else if (pan > 0)
        *left = reduced;
}

// Level 50 gives 89, level 75 gives 89 + 25 * 88 / 50 = 133, and level 100 gives 177. Levels
// outside 0 to 100 are clamped first.
LONG CirrusLevelToGain(LONG level) {
    level = std::clamp<LONG>(level, 0, 100);
    return level <= 50 ? level * kMiddleGain / 50
                       : kMiddleGain + (level - 50) * (kMaximumGain - kMiddleGain) / 50;
}

// The inverse scale, again rounding down: gain 133 returns to level 75, while level 25 becomes
// gain 44 and reads back as 24.
LONG CirrusGainToLevel(LONG gain) {
    gain = std::clamp<LONG>(gain, 0, kMaximumGain);
    return gain <= kMiddleGain ? gain * 50 / kMiddleGain
                               : 50 + (gain - kMiddleGain) * 50 / (kMaximumGain - kMiddleGain);
}

HRESULT CCapturerClipcaseB::GetAudioControlParameter(GUID id, LONG* value) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan && id != PRMID_AudioMono)
        return CCapturerCirrus2::GetAudioControlParameter(id, value);
    if (!value)
        return E_POINTER;
    *value = 0;
    // Mono is answered as 0 without building the graph or asking the driver.
    if (id == PRMID_AudioMono)
        return S_OK;
    LONG left = 0, right = 0, level = 0, pan = 0;
    // The graph comes first because the driver's control interface is offered by its source
    // filter. A failure of any of the three steps becomes E_FAIL, and the value stays 0.
    if (FAILED(CreateGraph()) || FAILED(DriverInterface()) || FAILED(_driver->GetGains(&left, &right)))
        return E_FAIL;
    CirrusLevelAndPan(left, right, &level, &pan);
    *value = id == PRMID_AudioPan ? pan : CirrusGainToLevel(level);
    return S_OK;
}

// The driver takes only a left and right pair, so a change of level or pan reads the current pair,
// replaces one of the two derived values and writes both gains back. From gains 177 and 89,
// setting level 50 keeps pan -49 and writes 89 and 46. Mono is left to the base class.
HRESULT CCapturerClipcaseB::PutAudioControlParameter(GUID id, LONG value) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturerCirrus2::PutAudioControlParameter(id, value);
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr))
        hr = DriverInterface();
    if (FAILED(hr))
        return hr;
    LONG left = 0, right = 0, level = 0, pan = 0;
    if (FAILED(_driver->GetGains(&left, &right)))
        return E_FAIL;
    CirrusLevelAndPan(left, right, &level, &pan);
    if (id == PRMID_AudioMixLevel)
        level = CirrusLevelToGain(value);
    else
        pan = std::clamp<LONG>(value, -100, 100);
    CirrusGains(pan, level, &left, &right);
    return _driver->SetGains(left, right);
}

HRESULT CCapturerClipcaseB::GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturerCirrus2::GetAudioControlParameterRange(id, minimum, maximum);
    if (!minimum || !maximum)
        return E_POINTER;
    *minimum = id == PRMID_AudioPan ? -100 : 0;
    *maximum = 100;
    return S_OK;
}

}  // namespace fw::capture

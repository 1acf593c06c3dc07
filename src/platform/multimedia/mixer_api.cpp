/*
 * Answers the Windows mixer calls (mixerOpen, mixerGetLineInfoA and the rest) from whichever
 * MixerDriver is installed. Opening a device stores its driver and a description of its lines in a
 * MixerHandle. Line and control ids are computed from that description, so later lookups need no
 * driver call; only control values are read from and written to the driver. Callers usually open,
 * ask for a line, list its controls, then get or set details by control id. One lock guards the
 * installed driver and is not held during calls on it.
 */
#include "platform/multimedia/mixer_api.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace fw {
namespace {

// The lock and the driver pointer live inside functions so that they are constructed on first use,
// even when that comes from another file's static initialiser.
std::mutex& DriverLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<MixerDriver>& InstalledDriver() {
    static std::shared_ptr<MixerDriver> driver;
    return driver;
}
// Returns a copy of the shared pointer, so a caller can go on using its driver after the lock is
// released and SetMixerDriver has installed another. With none installed it builds the default one
// and keeps it for later calls.
std::shared_ptr<MixerDriver> CurrentDriver() {
    std::lock_guard lock(DriverLock());
    if (!InstalledDriver())
        InstalledDriver() = WithSoftwareSynth(AlsaMixerDriver());
    return InstalledDriver();
}

// Cuts a long name and leaves the rest zero, so the result is terminated: 20 characters into a
// 16-byte field leave 15 and a zero. `size` must be at least 1, or `size - 1` wraps.
void CopyName(char* to, size_t size, const std::string& from) {
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

}  // namespace

// Finds the capture PCM of the mixer whose product name matches `device`. Both names are cut to
// the length that fits a szPname field, so a full name and one already cut by CopyName compare
// equal. If two devices share that prefix, the first wins.
std::optional<std::string> MixerCapturePcm(const std::string& device) {
    constexpr size_t kShown = MAXPNAMELEN - 1;
    if (device.empty())
        return std::nullopt;
    std::shared_ptr<MixerDriver> driver = CurrentDriver();
    const UINT count = driver->DeviceCount();
    for (UINT i = 0; i < count; ++i) {
        MixerDeviceInfo info;
        // A device that cannot be described is passed over and the search goes on.
        if (driver->Describe(i, &info) && info.product_name.substr(0, kShown) == device.substr(0, kShown))
            return info.capture_pcm;
    }
    return std::nullopt;
}

// A null driver brings the default back at the next CurrentDriver call. Handles already open keep
// the driver they were opened with.
void SetMixerDriver(std::shared_ptr<MixerDriver> driver) {
    std::lock_guard lock(DriverLock());
    InstalledDriver() = std::move(driver);
}

}  // namespace fw

// An open device: the driver it came from and the device's lines as they were when it opened, with
// line and control ids numbered in walking order.
struct MixerHandle {
    // Shared ownership keeps this driver alive for the handle after another is installed; `device`
    // is an index that has meaning only in this driver.
    std::shared_ptr<fw::MixerDriver> driver;
    UINT device = 0;
    // Line and ControlById return pointers into this description, so it must stay unchanged while
    // the handle is open, and those pointers end with it.
    fw::MixerDeviceInfo info;

    // The destination goes in the high 16 bits and source + 1 in the low 16, so that source -1,
    // the destination line itself, becomes 0. Destination 1 with source 2 gives 0x00010003;
    // destination 1 alone gives 0x00010000.
    static DWORD LineId(int destination, int source) {
        return (DWORD(destination) << 16) | DWORD(source + 1);
    }
    // A negative source means the destination's own line. Null is returned for an index outside
    // the description.
    const fw::MixerLineInfo* Line(int destination, int source) const {
        if (destination < 0 || size_t(destination) >= info.destinations.size())
            return nullptr;
        const fw::MixerDestinationInfo& dest = info.destinations[size_t(destination)];
        if (source < 0)
            return &dest.line;
        if (size_t(source) >= dest.sources.size())
            return nullptr;
        return &dest.sources[size_t(source)];
    }
    // Undoes LineId: 0x00010003 gives destination 1 and source 2. Both outputs are written even
    // when no such line exists and null is returned.
    const fw::MixerLineInfo* LineById(DWORD id, int* destination, int* source) const {
        *destination = int(id >> 16);
        *source = int(id & 0xFFFF) - 1;
        return Line(*destination, *source);
    }
    // Walks every control: the destination line's, then its sources', destination by destination.
    template <class Visit>
    bool Walk(Visit visit) const {
        // Ids start at 1, which leaves 0 free to mean "none" in FirstControlId. If a destination
        // has 2 controls and its sources have 1 and 2, the ids are 1 and 2, then 3, then 4 and 5.
        // Changing the walking order would change the ids.
        DWORD id = 1;
        for (size_t d = 0; d < info.destinations.size(); ++d) {
            const fw::MixerDestinationInfo& dest = info.destinations[d];
            for (int s = -1; s < int(dest.sources.size()); ++s) {
                const fw::MixerLineInfo& line = s < 0 ? dest.line : dest.sources[size_t(s)];
                for (size_t c = 0; c < line.controls.size(); ++c, ++id)
                    if (visit(id, fw::MixerControlAddress{int(d), s, int(c)}, line.controls[c]))
                        return true;
            }
        }
        return false;
    }
    // Returns 0 for a line without controls. Walk numbers the controls of one line consecutively,
    // so callers add an index to this id to reach the others.
    DWORD FirstControlId(int destination, int source) const {
        DWORD found = 0;
        Walk([&](DWORD id, const fw::MixerControlAddress& at, const fw::MixerControlInfo&) {
            if (at.destination == destination && at.source == source && at.control == 0) {
                found = id;
                return true;
            }
            return false;
        });
        return found;
    }
    bool ControlById(DWORD id, fw::MixerControlAddress* where, const fw::MixerControlInfo** control) const {
        return Walk([&](DWORD each, const fw::MixerControlAddress& at, const fw::MixerControlInfo& info) {
            if (each != id)
                return false;
            *where = at;
            *control = &info;
            return true;
        });
    }
};

namespace {

// The line must exist, since the pointer from Line is used unchecked; callers look it up first.
void FillLine(const MixerHandle& mixer, int destination, int source, MIXERLINEA* line) {
    const fw::MixerLineInfo& info = *mixer.Line(destination, source);
    // The caller's cbStruct and dwUser are saved across the clearing, as they are not the mixer's
    // to change.
    const DWORD size = line->cbStruct;
    const DWORD user = line->dwUser;
    std::memset(line, 0, sizeof(*line));
    line->cbStruct = size;
    line->dwUser = user;
    line->dwDestination = DWORD(destination);
    // A destination line reports source 0, the same as its first source; dwLineID tells the two
    // apart.
    line->dwSource = source < 0 ? 0 : DWORD(source);
    line->dwLineID = MixerHandle::LineId(destination, source);
    line->fdwLine = 1;  // active
    line->dwComponentType = info.component_type;
    line->cChannels = info.channels;
    line->cConnections = source < 0 ? DWORD(mixer.info.destinations[size_t(destination)].sources.size()) : 0;
    line->cControls = DWORD(info.controls.size());
    fw::CopyName(line->szShortName, sizeof(line->szShortName), info.name);
    fw::CopyName(line->szName, sizeof(line->szName), info.name);
    fw::CopyName(line->Target.szPname, sizeof(line->Target.szPname), mixer.info.product_name);
}

void FillControl(DWORD id, const fw::MixerControlInfo& info, MIXERCONTROLA* control) {
    std::memset(control, 0, sizeof(*control));
    control->cbStruct = sizeof(MIXERCONTROLA);
    control->dwControlID = id;
    control->dwControlType = info.type;
    control->fdwControl = info.channels <= 1 ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
    if (!info.items.empty()) {
        control->fdwControl |= MIXERCONTROL_CONTROLF_MULTIPLE;
        control->cMultipleItems = DWORD(info.items.size());
    }
    fw::CopyName(control->szShortName, sizeof(control->szShortName), info.name);
    fw::CopyName(control->szName, sizeof(control->szName), info.name);
    control->Bounds.lMinimum = info.minimum;
    control->Bounds.lMaximum = info.maximum;
}

bool Alive(HMIXEROBJ mixer) {
    return mixer && mixer->driver;
}

}  // namespace

UINT mixerGetNumDevs() {
    return fw::CurrentDriver()->DeviceCount();
}

MMRESULT mixerGetDevCapsA(UINT device, MIXERCAPSA* caps, UINT size) {
    if (!caps || size < sizeof(MIXERCAPSA))
        return MMSYSERR_INVALPARAM;
    std::shared_ptr<fw::MixerDriver> driver = fw::CurrentDriver();
    fw::MixerDeviceInfo info;
    if (device >= driver->DeviceCount() || !driver->Describe(device, &info))
        return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof(*caps));
    caps->wMid = 1;
    caps->wPid = 1;
    caps->vDriverVersion = 0x0100;
    fw::CopyName(caps->szPname, sizeof(caps->szPname), info.product_name);
    caps->cDestinations = DWORD(info.destinations.size());
    return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    if (!mixer)
        return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    // Notifications are not offered, so a request with a callback, instance or flag is refused.
    // The handle has already been set to null, as it also stays if the device index is bad.
    if (callback || instance || flags)
        return MMSYSERR_INVALFLAG;
    auto handle = std::make_unique<MixerHandle>();
    handle->driver = fw::CurrentDriver();
    handle->device = device;
    if (device >= handle->driver->DeviceCount() || !handle->driver->Describe(device, &handle->info))
        return MMSYSERR_BADDEVICEID;
    *mixer = handle.release();
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    delete mixer;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
    if (!Alive(mixer))
        return MMSYSERR_INVALHANDLE;
    if (!line || line->cbStruct < sizeof(MIXERLINEA))
        return MMSYSERR_INVALPARAM;
    int destination = 0, source = -1;
    // The low four bits choose how the line is named; other flag bits are ignored.
    switch (flags & 0xF) {
    case MIXER_GETLINEINFOF_DESTINATION:
        destination = int(line->dwDestination);
        break;
    case MIXER_GETLINEINFOF_SOURCE:
        destination = int(line->dwDestination);
        source = int(line->dwSource);
        break;
    case MIXER_GETLINEINFOF_LINEID:
        if (!mixer->LineById(line->dwLineID, &destination, &source))
            return MIXERR_INVALLINE;
        break;
    default:
        return MMSYSERR_INVALFLAG;
    }
    if (!mixer->Line(destination, source))
        return MIXERR_INVALLINE;
    FillLine(*mixer, destination, source, line);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
    if (!Alive(mixer))
        return MMSYSERR_INVALHANDLE;
    if (!controls || !controls->pamxctrl || controls->cbmxctrl < sizeof(MIXERCONTROLA) || controls->cControls == 0)
        return MMSYSERR_INVALPARAM;
    // Handled before the line lookup, because here dwLineID is a result and need not hold a valid
    // id on entry.
    if ((flags & 0xF) == MIXER_GETLINECONTROLSF_ONEBYID) {
        fw::MixerControlAddress at;
        const fw::MixerControlInfo* info = nullptr;
        if (!mixer->ControlById(controls->dwControlID, &at, &info))
            return MIXERR_INVALCONTROL;
        controls->dwLineID = MixerHandle::LineId(at.destination, at.source);
        FillControl(controls->dwControlID, *info, controls->pamxctrl);
        return MMSYSERR_NOERROR;
    }
    int destination = 0, source = -1;
    const fw::MixerLineInfo* line = mixer->LineById(controls->dwLineID, &destination, &source);
    if (!line)
        return MIXERR_INVALLINE;
    const DWORD first = mixer->FirstControlId(destination, source);
    if ((flags & 0xF) == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
        // The first control of the type is returned when a line has several.
        for (size_t c = 0; c < line->controls.size(); ++c)
            if (line->controls[c].type == controls->dwControlType) {
                FillControl(first + DWORD(c), line->controls[c], controls->pamxctrl);
                return MMSYSERR_NOERROR;
            }
        return MIXERR_INVALCONTROL;
    }
    if ((flags & 0xF) != MIXER_GETLINECONTROLSF_ALL)
        return MMSYSERR_INVALFLAG;
    // The caller must ask for exactly the number of controls the line has, the cControls that
    // mixerGetLineInfoA reports.
    if (controls->cControls != line->controls.size())
        return MMSYSERR_INVALPARAM;
    // Entries are spaced by the caller's cbmxctrl, which may be larger than MIXERCONTROLA, so the
    // address is worked out in bytes.
    auto* out = reinterpret_cast<uint8_t*>(controls->pamxctrl);
    for (size_t c = 0; c < line->controls.size(); ++c)
        FillControl(first + DWORD(c), line->controls[c],
                    reinterpret_cast<MIXERCONTROLA*>(out + c * controls->cbmxctrl));
    return MMSYSERR_NOERROR;
}

namespace {

// The control, its entry count in the driver and the entries the caller addresses.
struct DetailsRequest {
    fw::MixerControlAddress at;
    const fw::MixerControlInfo* info = nullptr;
    // The number of items the driver holds, 1 for a control that is not a list. Times the
    // control's channels it gives the number of values Read must return: a 3-item list with 2
    // channels has 6.
    size_t items = 1;
    size_t channels = 1;
};

MMRESULT CheckDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DetailsRequest* request) {
    if (!Alive(mixer))
        return MMSYSERR_INVALHANDLE;
    if (!details || !details->paDetails || details->cChannels == 0)
        return MMSYSERR_INVALPARAM;
    if (!mixer->ControlById(details->dwControlID, &request->at, &request->info))
        return MIXERR_INVALCONTROL;
    request->items = std::max<size_t>(1, request->info->items.size());
    if (!request->info->items.empty() && details->cMultipleItems != request->info->items.size()) {
        // A list control is addressed through as many of its items as the caller asks for.
        if (details->cMultipleItems == 0 || details->cMultipleItems > request->info->items.size())
            return MMSYSERR_INVALPARAM;
    }
    request->channels = std::min<size_t>(details->cChannels, request->info->channels);
    return MMSYSERR_NOERROR;
}

// The count the caller addresses, possibly fewer than the driver holds. CheckDetails must have
// succeeded first, as it sets `info` and bounds cMultipleItems for lists.
size_t AskedItems(const MIXERCONTROLDETAILS& details, const DetailsRequest& request) {
    return request.info->items.empty() ? 1 : details.cMultipleItems;
}

}  // namespace

MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
    DetailsRequest request;
    if (const MMRESULT result = CheckDetails(mixer, details, &request))
        return result;
    const size_t items = AskedItems(*details, request);
    // Item names come from the description taken at opening, so this query does not reach the
    // driver.
    if ((flags & 0xF) == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
        if (request.info->items.empty() || details->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXTA))
            return MMSYSERR_INVALPARAM;
        auto* out = static_cast<uint8_t*>(details->paDetails);
        for (size_t i = 0; i < items; ++i) {
            auto* text = reinterpret_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(out + i * details->cbDetails);
            std::memset(text, 0, sizeof(*text));
            text->dwParam1 = DWORD(i);
            fw::CopyName(text->szName, sizeof(text->szName), request.info->items[i]);
        }
        return MMSYSERR_NOERROR;
    }
    if ((flags & 0xF) != MIXER_GETCONTROLDETAILSF_VALUE)
        return MMSYSERR_INVALFLAG;
    if (details->cbDetails < 4)
        return MMSYSERR_INVALPARAM;
    std::vector<LONG> values;
    // The description dates from opening while the values are current, so a differing count is an
    // error; the indexing below relies on it.
    if (!mixer->driver->Read(mixer->device, request.at, &values) ||
        values.size() != request.items * request.info->channels)
        return MMSYSERR_ERROR;
    auto* out = static_cast<uint8_t*>(details->paDetails);
    const size_t channels = details->cChannels;
    for (size_t i = 0; i < items; ++i)
        for (size_t c = 0; c < channels; ++c) {
            // Values lie item by item, with the channels of an item together. A caller asking for
            // more channels than the control has gets the last one repeated: with 2 channels,
            // entry 2 reads channel min(2, 1) = 1.
            const size_t from = i * request.info->channels + std::min(c, size_t(request.info->channels - 1));
            std::memcpy(out + (i * channels + c) * details->cbDetails, &values[from], 4);
        }
    return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
    DetailsRequest request;
    if (const MMRESULT result = CheckDetails(mixer, details, &request))
        return result;
    if ((flags & 0xF) != MIXER_SETCONTROLDETAILSF_VALUE)
        return MMSYSERR_INVALFLAG;
    if (details->cbDetails < 4)
        return MMSYSERR_INVALPARAM;
    if ((request.info->type & 0xF0000000) == 0x10000000)
        return MMSYSERR_INVALPARAM;  // meters are read only
    std::vector<LONG> values;
    // The current values are read first because Write takes the whole set, and items or channels
    // the caller leaves out must keep theirs.
    if (!mixer->driver->Read(mixer->device, request.at, &values) ||
        values.size() != request.items * request.info->channels)
        return MMSYSERR_ERROR;
    const auto* in = static_cast<const uint8_t*>(details->paDetails);
    const size_t items = AskedItems(*details, request);
    const size_t channels = details->cChannels;
    const size_t all = request.info->channels;
    for (size_t i = 0; i < items; ++i)
        for (size_t c = 0; c < all; ++c) {
            // One entry for a control of several channels sets them all alike.
            const size_t from = channels < all ? (channels == 1 ? 0 : std::min(c, channels - 1)) : c;
            // With several entries but fewer than the control's channels, the rest stay as read: 2
            // entries for 4 channels set channels 0 and 1 and keep 2 and 3. Entries beyond the
            // control's channels are not read.
            if (channels < all && channels > 1 && c >= channels)
                continue;
            LONG value;
            std::memcpy(&value, in + (i * channels + from) * details->cbDetails, 4);
            // A value out of range is moved to the nearest bound instead of being refused: with
            // bounds 0 and 100, 130 is written as 100.
            values[i * all + c] = std::clamp(value, request.info->minimum, request.info->maximum);
        }
    return mixer->driver->Write(mixer->device, request.at, values) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

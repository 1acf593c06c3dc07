// The software synthesiser in the mixers: a recording source of every card, and a device of its own
// when there is no card. Its recording source is a tap of its output (the loopback), chosen through
// the card's recording selection like any other source; its playback volume is the synthesiser's.

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/multimedia/midi_synth.h"
#include "platform/multimedia/mixer_api.h"

namespace fw {
namespace {

constexpr const char* kDeviceName = "Software synthesiser";
constexpr const char* kSourceName = "SW Synth";
constexpr LONG kVolumeMaximum = 65535;

// Guards the three variables below. Access holds it for a whole read or write, including the call
// into the card's driver, so a selection's card part and synthesiser part change together.
std::mutex g_lock;
std::map<std::string, bool> g_selected;  // by device product name
LONG g_master = kVolumeMaximum;
LONG g_source = kVolumeMaximum;

// The line has a volume control just on the device without a card; as a recording source it has
// none, which is why Access refuses that line.
MixerLineInfo SynthLine(bool with_volume) {
    MixerLineInfo line;
    line.name = kSourceName;
    line.component_type = MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER;
    line.channels = 2;
    if (with_volume)
        line.controls.push_back({MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", 0, kVolumeMaximum, 1, {}});
    return line;
}

// Where the synthesiser sits among a card's lines.
struct Place {
    int recording = -1;      // the recording destination
    // True when Augment added the destination itself. The card's driver does not know its index
    // then, so nothing addressed to it may be forwarded.
    bool own_recording = false;
    int selection = -1;      // the selection control of that destination
    // True when the selection control was added too, so its one item is the synthesiser's and the
    // card has no part in it. It follows whenever own_recording is true, since a new destination
    // starts without controls.
    bool own_selection = false;
    int source = -1;         // the synthesiser's source line
};

// Adds the synthesiser to a device description and returns the indexes it ended up with.
// Everything is appended at the end, so the card's own indexes stay valid for its driver. Describe
// and Access must both go through here, because callers address controls by the indexes that
// Describe showed them.
Place Augment(MixerDeviceInfo* info) {
    Place place;
    for (size_t d = 0; d < info->destinations.size(); ++d)
        if (info->destinations[d].line.component_type == MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
            place.recording = int(d);
            break;
        }
    if (place.recording < 0) {
        MixerDestinationInfo rec;
        rec.line.name = "Recording Control";
        rec.line.component_type = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        info->destinations.push_back(std::move(rec));
        place.recording = int(info->destinations.size()) - 1;
        place.own_recording = true;
    }
    // Taken only now, since the push_back above may move the vector's elements and leave an
    // earlier reference dangling.
    MixerDestinationInfo& rec = info->destinations[size_t(place.recording)];
    for (size_t c = 0; c < rec.line.controls.size(); ++c)
        if (rec.line.controls[c].type == MIXERCONTROL_CONTROLTYPE_MIXER ||
            rec.line.controls[c].type == MIXERCONTROL_CONTROLTYPE_MUX) {
            place.selection = int(c);
            break;
        }
    if (place.selection < 0) {
        rec.line.controls.push_back({MIXERCONTROL_CONTROLTYPE_MIXER, "Recording Source", 0, 1, 1, {}});
        place.selection = int(rec.line.controls.size()) - 1;
        place.own_selection = true;
    }
    rec.line.controls[size_t(place.selection)].items.push_back(kSourceName);
    rec.sources.push_back(SynthLine(false));
    place.source = int(rec.sources.size()) - 1;
    return place;
}

// Multiplies the two levels as fractions of the maximum: with both at 32768 the synthesiser gets
// about 0.5 * 0.5 = 0.25. Call it with g_lock held, as Access does.
void ApplyVolume() { midi::SetSynthVolume(double(g_master) / kVolumeMaximum * double(g_source) / kVolumeMaximum); }

class SynthDriver final : public MixerDriver {
public:
    explicit SynthDriver(std::shared_ptr<MixerDriver> cards) : _cards(std::move(cards)) {}

    // Never 0: with no card, the synthesiser is device 0 by itself. With cards it adds no device
    // and appears inside each of theirs.
    UINT DeviceCount() override {
        const UINT cards = _cards ? _cards->DeviceCount() : 0;
        return cards ? cards : 1;
    }

    bool Describe(UINT device, MixerDeviceInfo* info) override {
        if (Lone()) {
            if (device != 0)
                return false;
            *info = LoneInfo();
            Augment(info);
            return true;
        }
        if (!_cards->Describe(device, info))
            return false;
        Augment(info);
        return true;
    }

    bool Read(UINT device, const MixerControlAddress& at, std::vector<LONG>* values) override {
        return Access(device, at, values, false);
    }
    bool Write(UINT device, const MixerControlAddress& at, const std::vector<LONG>& values) override {
        // Access serves both directions through one pointer to a changeable vector, so a write
        // works on a copy.
        std::vector<LONG> copy = values;
        return Access(device, at, &copy, true);
    }

private:
    bool Lone() { return !_cards || _cards->DeviceCount() == 0; }

    static MixerDeviceInfo LoneInfo() {
        MixerDeviceInfo info;
        info.product_name = kDeviceName;
        MixerDestinationInfo out;
        out.line.name = "Master Volume";
        out.line.component_type = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        out.line.controls.push_back({MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", 0, kVolumeMaximum, 2, {}});
        out.sources.push_back(SynthLine(true));
        info.destinations.push_back(std::move(out));
        return info;
    }

    // Works out who owns the addressed control: the synthesiser answers for its volumes and its
    // selection item, and the rest goes to the card. The description is rebuilt on each call to
    // get the same indexes as Describe gave.
    bool Access(UINT device, const MixerControlAddress& at, std::vector<LONG>* values, bool write) {
        MixerDeviceInfo info;
        const bool lone = Lone();
        if (lone) {
            if (device != 0)
                return false;
            info = LoneInfo();
        } else if (!_cards->Describe(device, &info)) {
            return false;
        }
        const Place place = Augment(&info);
        const std::string name = info.product_name;
        std::lock_guard lock(g_lock);
        // On the lone device, destination 0 is the speakers. A negative source means the
        // destination's own control, here the master volume, and source 0 is the synthesiser's
        // line.
        if (lone && at.destination == 0 && at.control == 0 && at.source <= 0) {
            LONG& volume = at.source < 0 ? g_master : g_source;
            if (write) {
                if (values->empty())
                    return false;
                volume = std::clamp((*values)[0], LONG(0), kVolumeMaximum);
                ApplyVolume();
            } else {
                // Matches the channel counts the two controls are described with. The master has
                // one stored level, so both of its channels read the same.
                const size_t channels = at.source < 0 ? 2 : 1;
                values->assign(channels, volume);
            }
            return true;
        }
        auto forward = [&] { return write ? _cards->Write(device, at, *values) : _cards->Read(device, at, values); };
        // Other destinations belong to the card. The test of lone comes first because there may be
        // no driver to forward to.
        if (at.destination != place.recording)
            return !lone && forward();
        if (at.source == place.source)
            return false;  // the synthesiser's recording line has no controls
        // Other controls of the recording destination are the card's, unless Augment made the
        // destination. That is also the case on the lone device, so forward is not reached without
        // a driver.
        if (at.source >= 0 || at.control != place.selection)
            return !place.own_recording && forward();
        // The selection: the card's items, then the synthesiser's.
        if (write) {
            if (values->empty())
                return false;
            // The last value is the synthesiser's and the card must not see it. For a card with
            // three items, the values 0, 1, 0, 1 send 0, 1, 0 to the card and select the
            // synthesiser.
            std::vector<LONG> card(values->begin(), values->end() - 1);
            if (!place.own_selection && !_cards->Write(device, at, card))
                return false;
            // Reached only after the card took its part, so a refused write leaves the old choice
            // in place.
            g_selected[name] = values->back() != 0;
            return true;
        }
        values->clear();
        if (!place.own_selection && !_cards->Read(device, at, values))
            return false;
        values->push_back(g_selected[name] ? 1 : 0);
        return true;
    }

    std::shared_ptr<MixerDriver> _cards;
};

}  // namespace

std::shared_ptr<MixerDriver> WithSoftwareSynth(std::shared_ptr<MixerDriver> cards) {
    return std::make_shared<SynthDriver>(std::move(cards));
}

// The name must be the product name that Describe gives, as that is the key Access stores under. A
// device whose selection was never touched counts as not selected.
bool SynthSelectedForRecording(const std::string& device) {
    std::lock_guard lock(g_lock);
    const auto it = g_selected.find(device);
    return it != g_selected.end() && it->second;
}

}  // namespace fw

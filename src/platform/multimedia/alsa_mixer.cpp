// The card's mixers through ALSA's simple elements. Every card is one device with two destinations:
// "Master Volume" (the playback elements as its sources, the master element's volume and switch as
// its own controls) and "Recording Control" (the capture elements as its sources, chosen through one
// multiple-select list of the elements that have a capture switch). A card that chooses its input
// through an enumerated capture element ("Input Source", "Capture Source": most onboard codecs) has
// that element's items as recording sources too, chosen through a single-select list of them, which
// comes first; its capture switches follow as a second list.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/multimedia/alsa_mixer_library.h"
#include "platform/multimedia/mixer_api.h"

namespace fw {
namespace {

constexpr LONG kBoolMaximum = 1;

struct Mixer {
    snd_mixer_t* handle = nullptr;
    explicit Mixer(int card) {
        const std::string name = "hw:" + std::to_string(card);
        if (AlsaMixer().mixer_open(&handle, 0) < 0) {
            handle = nullptr;
            return;
        }
        if (AlsaMixer().mixer_attach(handle, name.c_str()) < 0 || AlsaMixer().mixer_selem_register(handle, nullptr, nullptr) < 0 ||
            AlsaMixer().mixer_load(handle) < 0) {
            AlsaMixer().mixer_close(handle);
            handle = nullptr;
        }
    }
    ~Mixer() {
        if (handle)
            AlsaMixer().mixer_close(handle);
    }
    snd_mixer_elem_t* Find(const std::string& element) const {
        for (snd_mixer_elem_t* e = AlsaMixer().mixer_first_elem(handle); e; e = AlsaMixer().mixer_elem_next(e))
            if (AlsaMixer().mixer_selem_is_active(e) && element == AlsaMixer().mixer_selem_get_name(e))
                return e;
        return nullptr;
    }
};

DWORD ComponentFor(const std::string& name, bool capture) {
    auto has = [&](const char* word) { return strcasestr(name.c_str(), word) != nullptr; };
    if (has("mic")) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    if (has("line") || has("aux")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    if (has("cd")) return MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
    if (has("synth") || has("midi")) return MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER;
    if (has("pcm") || has("wave")) return MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    if (has("iec958") || has("spdif")) return MIXERLINE_COMPONENTTYPE_SRC_DIGITAL;
    return capture ? MIXERLINE_COMPONENTTYPE_SRC_ANALOG : MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
}

MixerLineInfo PlaybackLine(snd_mixer_elem_t* e) {
    MixerLineInfo line;
    line.name = AlsaMixer().mixer_selem_get_name(e);
    line.component_type = ComponentFor(line.name, false);
    line.channels = AlsaMixer().mixer_selem_is_playback_mono(e) ? 1 : 2;
    if (AlsaMixer().mixer_selem_has_playback_volume(e)) {
        long lo = 0, hi = 0;
        AlsaMixer().mixer_selem_get_playback_volume_range(e, &lo, &hi);
        line.controls.push_back({MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", LONG(lo), LONG(hi), line.channels, {}});
    }
    if (AlsaMixer().mixer_selem_has_playback_switch(e))
        line.controls.push_back({MIXERCONTROL_CONTROLTYPE_MUTE, "Mute", 0, kBoolMaximum, 1, {}});
    return line;
}

MixerLineInfo CaptureLine(snd_mixer_elem_t* e) {
    MixerLineInfo line;
    line.name = AlsaMixer().mixer_selem_get_name(e);
    line.component_type = ComponentFor(line.name, true);
    line.channels = AlsaMixer().mixer_selem_is_capture_mono(e) ? 1 : 2;
    long lo = 0, hi = 0;
    AlsaMixer().mixer_selem_get_capture_volume_range(e, &lo, &hi);
    line.controls.push_back({MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", LONG(lo), LONG(hi), line.channels, {}});
    return line;
}

// The elements behind one device's lines, in the order Describe lists them.
struct Layout {
    std::string master;                       // element of the playback destination's own controls
    std::vector<std::string> playback;        // playback sources
    std::vector<std::string> capture;         // capture sources (with a volume)
    std::vector<std::string> capture_switch;  // items of the capture switches' list
    std::string source;                       // the enumerated element that chooses the input
    std::vector<std::string> source_items;    // its items, in its order
};

std::vector<std::string> EnumItems(snd_mixer_elem_t* e) {
    std::vector<std::string> items;
    const int count = AlsaMixer().mixer_selem_get_enum_items(e);
    for (int i = 0; i < count; ++i) {
        char name[64] = {};
        if (AlsaMixer().mixer_selem_get_enum_item_name(e, unsigned(i), sizeof name - 1, name) < 0)
            return {};
        items.emplace_back(name);
    }
    return items;
}

Layout LayoutOf(const Mixer& mixer) {
    Layout layout;
    for (snd_mixer_elem_t* e = AlsaMixer().mixer_first_elem(mixer.handle); e; e = AlsaMixer().mixer_elem_next(e)) {
        if (!AlsaMixer().mixer_selem_is_active(e))
            continue;
        const std::string name = AlsaMixer().mixer_selem_get_name(e);
        const bool playback = AlsaMixer().mixer_selem_has_playback_volume(e) || AlsaMixer().mixer_selem_has_playback_switch(e);
        if (playback && layout.master.empty() && AlsaMixer().mixer_selem_has_playback_volume(e) &&
            (name == "Master" || name == "Speaker" || name == "PCM"))
            layout.master = name;
        else if (playback)
            layout.playback.push_back(name);
        if (AlsaMixer().mixer_selem_has_capture_volume(e))
            layout.capture.push_back(name);
        if (AlsaMixer().mixer_selem_has_capture_switch(e))
            layout.capture_switch.push_back(name);
        // Of several enumerated capture elements, one named as a source is the input's choice.
        if (AlsaMixer().mixer_selem_is_enumerated(e) && AlsaMixer().mixer_selem_is_enum_capture(e) &&
            (layout.source.empty() || (name.find("Source") != std::string::npos &&
                                       layout.source.find("Source") == std::string::npos))) {
            std::vector<std::string> items = EnumItems(e);
            if (!items.empty()) {
                layout.source = name;
                layout.source_items = std::move(items);
            }
        }
    }
    return layout;
}

std::string CardName(int card) {
    char* name = nullptr;
    std::string text = AlsaMixer().card_get_name(card, &name) == 0 && name ? name : "Sound card";
    free(name);
    return text;
}

class AlsaDriver final : public MixerDriver {
public:
    UINT DeviceCount() override {
        std::lock_guard lock(_lock);
        UINT count = 0;
        for (int card = -1; AlsaMixer().card_next(&card) == 0 && card >= 0;)
            ++count;
        return count;
    }

    bool Describe(UINT device, MixerDeviceInfo* info) override {
        std::lock_guard lock(_lock);
        const int card = CardAt(device);
        if (card < 0)
            return false;
        Mixer mixer(card);
        if (!mixer.handle)
            return false;
        info->product_name = CardName(card);
        // Identical cards are told apart by their number among the cards of that name, put before
        // the name so that it shows however short the name is cut.
        int same = 1;
        for (int other = -1; AlsaMixer().card_next(&other) == 0 && other >= 0 && other < card;)
            same += CardName(other) == info->product_name ? 1 : 0;
        if (same > 1)
            info->product_name = std::to_string(same) + "- " + info->product_name;
        // The card's own default, with the conversions its hardware lacks.
        info->capture_pcm = "sysdefault:" + std::to_string(card);
        const Layout layout = LayoutOf(mixer);
        MixerDestinationInfo out;
        out.line.name = "Master Volume";
        out.line.component_type = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        if (!layout.master.empty()) {
            const MixerLineInfo master = PlaybackLine(mixer.Find(layout.master));
            out.line.channels = master.channels;
            out.line.controls = master.controls;
        }
        for (const std::string& element : layout.playback)
            out.sources.push_back(PlaybackLine(mixer.Find(element)));
        info->destinations.push_back(std::move(out));
        if (!layout.capture.empty() || !layout.capture_switch.empty() || !layout.source_items.empty()) {
            MixerDestinationInfo rec;
            rec.line.name = "Recording Control";
            rec.line.component_type = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
            if (!layout.source_items.empty())
                rec.line.controls.push_back(
                    {MIXERCONTROL_CONTROLTYPE_MUX, "Recording Source", 0, kBoolMaximum, 1, layout.source_items});
            if (!layout.capture_switch.empty())
                rec.line.controls.push_back({MIXERCONTROL_CONTROLTYPE_MIXER,
                                             layout.source_items.empty() ? "Recording Source" : "Capture Switch", 0,
                                             kBoolMaximum, 1, layout.capture_switch});
            for (const std::string& element : layout.capture)
                rec.sources.push_back(CaptureLine(mixer.Find(element)));
            // An input the source element chooses is a line of its own, unless an element of its
            // name records it with a volume.
            for (const std::string& item : layout.source_items)
                if (std::find(layout.capture.begin(), layout.capture.end(), item) == layout.capture.end()) {
                    MixerLineInfo line;
                    line.name = item;
                    line.component_type = ComponentFor(item, true);
                    rec.sources.push_back(std::move(line));
                }
            info->destinations.push_back(std::move(rec));
        }
        return true;
    }

    bool Read(UINT device, const MixerControlAddress& at, std::vector<LONG>* values) override {
        return Access(device, at, values, false);
    }
    bool Write(UINT device, const MixerControlAddress& at, const std::vector<LONG>& values) override {
        std::vector<LONG> copy = values;
        return Access(device, at, &copy, true);
    }

private:
    static int CardAt(UINT device) {
        UINT index = 0;
        for (int card = -1; AlsaMixer().card_next(&card) == 0 && card >= 0; ++index)
            if (index == device)
                return card;
        return -1;
    }

    bool Access(UINT device, const MixerControlAddress& at, std::vector<LONG>* values, bool write) {
        std::lock_guard lock(_lock);
        const int card = CardAt(device);
        if (card < 0)
            return false;
        Mixer mixer(card);
        if (!mixer.handle)
            return false;
        const Layout layout = LayoutOf(mixer);
        if (at.destination == 1 && at.source < 0) {
            const bool chooses = !layout.source_items.empty();
            if (chooses && at.control == 0)
                return SourceChoice(mixer, layout, values, write);
            return at.control == (chooses ? 1 : 0) && Selection(mixer, layout, values, write);
        }
        std::string element;
        if (at.destination == 0)
            element = at.source < 0 ? layout.master
                                    : (size_t(at.source) < layout.playback.size() ? layout.playback[size_t(at.source)] : "");
        else if (at.destination == 1 && size_t(at.source) < layout.capture.size())
            element = layout.capture[size_t(at.source)];
        snd_mixer_elem_t* e = element.empty() ? nullptr : mixer.Find(element);
        if (!e)
            return false;
        if (at.destination == 1)
            return Volume(e, true, values, write);
        const MixerLineInfo line = PlaybackLine(e);
        if (size_t(at.control) >= line.controls.size())
            return false;
        if (line.controls[size_t(at.control)].type == MIXERCONTROL_CONTROLTYPE_MUTE) {
            int on = 1;
            if (write)
                return AlsaMixer().mixer_selem_set_playback_switch_all(e, (*values)[0] ? 0 : 1) == 0;
            AlsaMixer().mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
            *values = {on ? 0 : 1};
            return true;
        }
        return Volume(e, false, values, write);
    }

    static bool Volume(snd_mixer_elem_t* e, bool capture, std::vector<LONG>* values, bool write) {
        const bool mono = capture ? AlsaMixer().mixer_selem_is_capture_mono(e) : AlsaMixer().mixer_selem_is_playback_mono(e);
        const snd_mixer_selem_channel_id_t channels[2] = {SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT};
        const size_t count = mono ? 1 : 2;
        if (write) {
            for (size_t c = 0; c < count && c < values->size(); ++c) {
                const int result = capture ? AlsaMixer().mixer_selem_set_capture_volume(e, channels[c], (*values)[c])
                                           : AlsaMixer().mixer_selem_set_playback_volume(e, channels[c], (*values)[c]);
                if (result < 0)
                    return false;
            }
            return true;
        }
        values->clear();
        for (size_t c = 0; c < count; ++c) {
            long v = 0;
            const int result = capture ? AlsaMixer().mixer_selem_get_capture_volume(e, channels[c], &v)
                                       : AlsaMixer().mixer_selem_get_playback_volume(e, channels[c], &v);
            if (result < 0)
                return false;
            values->push_back(LONG(v));
        }
        return true;
    }

    static bool Selection(const Mixer& mixer, const Layout& layout, std::vector<LONG>* values, bool write) {
        if (!write)
            values->clear();
        for (size_t i = 0; i < layout.capture_switch.size(); ++i) {
            snd_mixer_elem_t* e = mixer.Find(layout.capture_switch[i]);
            if (!e)
                return false;
            if (write) {
                if (i < values->size() && AlsaMixer().mixer_selem_set_capture_switch_all(e, (*values)[i] ? 1 : 0) < 0)
                    return false;
                continue;
            }
            int on = 0;
            AlsaMixer().mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
            values->push_back(on ? 1 : 0);
        }
        return true;
    }

    // The input the enumerated element chooses, as one value for each item, the chosen one 1. A
    // write chooses the first item set; with none set the card keeps its input, as it must record one.
    static bool SourceChoice(const Mixer& mixer, const Layout& layout, std::vector<LONG>* values, bool write) {
        snd_mixer_elem_t* e = mixer.Find(layout.source);
        if (!e)
            return false;
        if (write) {
            const auto chosen = std::find_if(values->begin(), values->end(), [](LONG v) { return v != 0; });
            if (chosen == values->end())
                return true;
            const unsigned item = unsigned(chosen - values->begin());
            if (item >= layout.source_items.size() ||
                AlsaMixer().mixer_selem_set_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, item) < 0)
                return false;
            // A stereo element chooses for each channel; a mono one has no right channel to set.
            AlsaMixer().mixer_selem_set_enum_item(e, SND_MIXER_SCHN_FRONT_RIGHT, item);
            return true;
        }
        unsigned item = 0;
        if (AlsaMixer().mixer_selem_get_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0)
            return false;
        values->assign(layout.source_items.size(), 0);
        if (item < values->size())
            (*values)[item] = 1;
        return true;
    }

    std::mutex _lock;
};

}  // namespace

std::shared_ptr<MixerDriver> AlsaMixerDriver() {
    return std::make_shared<AlsaDriver>();
}

}  // namespace fw

// The card's mixers through ALSA's simple elements. Every card is one device with two destinations:
// "Master Volume" (the playback elements as its sources, the master element's volume and switch as
// its own controls) and "Recording Control" (the capture elements as its sources, chosen through one
// multiple-select list of the elements that have a capture switch). A card that chooses its input
// through an enumerated capture element ("Input Source": most onboard codecs) has that element's
// items as recording sources too, chosen through a single-select list of them, which comes first; its
// capture switches follow as a second list. A card whose input is chosen by exclusive capture
// switches (the simple mixer shows a "Capture Source" enumeration so, each item an element) has those
// elements in the single-select list instead. Elements of one name are told apart by their index: the
// second "Capture" is the line "Capture 1". A card with two converters has a "Capture Source" for
// each: the first is the recording choice, the other's a single-select list of its own after the
// capture switches ("Recording Source 1"), each choosing its own converter's input.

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

// A simple element: its name and its index among elements of that name.
struct Ref {
    std::string name;
    unsigned index = 0;
    bool operator==(const Ref&) const = default;
};

std::string LineName(const Ref& ref) {
    return ref.index == 0 ? ref.name : ref.name + " " + std::to_string(ref.index);
}

Ref RefOf(snd_mixer_elem_t* e) {
    return {AlsaMixer().mixer_selem_get_name(e), AlsaMixer().mixer_selem_get_index(e)};
}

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
    snd_mixer_elem_t* Find(const Ref& element) const {
        for (snd_mixer_elem_t* e = AlsaMixer().mixer_first_elem(handle); e; e = AlsaMixer().mixer_elem_next(e))
            if (AlsaMixer().mixer_selem_is_active(e) && RefOf(e) == element)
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

// A volume whose range the element does not give is left out: its values could not be scaled.
MixerLineInfo PlaybackLine(snd_mixer_elem_t* e) {
    MixerLineInfo line;
    line.name = LineName(RefOf(e));
    line.component_type = ComponentFor(line.name, false);
    line.channels = AlsaMixer().mixer_selem_is_playback_mono(e) ? 1 : 2;
    long lo = 0, hi = 0;
    if (AlsaMixer().mixer_selem_has_playback_volume(e) &&
        AlsaMixer().mixer_selem_get_playback_volume_range(e, &lo, &hi) == 0)
        line.controls.push_back({MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", LONG(lo), LONG(hi), line.channels, {}});
    if (AlsaMixer().mixer_selem_has_playback_switch(e))
        line.controls.push_back({MIXERCONTROL_CONTROLTYPE_MUTE, "Mute", 0, kBoolMaximum, 1, {}});
    return line;
}

MixerLineInfo CaptureLine(snd_mixer_elem_t* e) {
    MixerLineInfo line;
    line.name = LineName(RefOf(e));
    line.component_type = ComponentFor(line.name, true);
    line.channels = AlsaMixer().mixer_selem_is_capture_mono(e) ? 1 : 2;
    long lo = 0, hi = 0;
    if (AlsaMixer().mixer_selem_get_capture_volume_range(e, &lo, &hi) == 0)
        line.controls.push_back({MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", LONG(lo), LONG(hi), line.channels, {}});
    return line;
}

// The elements behind one device's lines, in the order Describe lists them.
struct Layout {
    Ref master;                       // element of the playback destination's own controls (no name: none)
    std::vector<Ref> playback;        // playback sources
    std::vector<Ref> capture;         // capture sources (with a volume)
    std::vector<Ref> capture_switch;  // items of the capture switches' list
    Ref source;                       // the enumerated element that chooses the input
    std::vector<std::string> source_items;  // its items, in its order
    std::vector<Ref> exclusive;       // elements whose exclusive capture switches choose the input
    std::vector<std::vector<Ref>> exclusive_more;  // the same of each further converter (another index)

    // The items of the single-select list: the enumerated element's, else the exclusive switches'.
    std::vector<std::string> Choices() const {
        if (!source_items.empty())
            return source_items;
        std::vector<std::string> items;
        for (const Ref& ref : exclusive)
            items.push_back(LineName(ref));
        return items;
    }
    // The further converters' choices, each a single-select list after the capture switches'.
    const std::vector<std::vector<Ref>>& MoreChoices() const {
        static const std::vector<std::vector<Ref>> none;
        return source_items.empty() ? exclusive_more : none;
    }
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
    int group = -1;  // of the exclusive switches that choose the input
    std::vector<unsigned> indexes;  // ... and their indexes: a second converter's items have another
    for (snd_mixer_elem_t* e = AlsaMixer().mixer_first_elem(mixer.handle); e; e = AlsaMixer().mixer_elem_next(e)) {
        if (!AlsaMixer().mixer_selem_is_active(e))
            continue;
        const Ref ref = RefOf(e);
        const bool playback = AlsaMixer().mixer_selem_has_playback_volume(e) || AlsaMixer().mixer_selem_has_playback_switch(e);
        if (playback && layout.master.name.empty() && ref.index == 0 && AlsaMixer().mixer_selem_has_playback_volume(e) &&
            (ref.name == "Master" || ref.name == "Speaker" || ref.name == "PCM"))
            layout.master = ref;
        else if (playback)
            layout.playback.push_back(ref);
        if (AlsaMixer().mixer_selem_has_capture_volume(e))
            layout.capture.push_back(ref);
        // Exclusive switches choose one input among them, never several: those of the first group
        // are the input's choice, one choice for each index. The simple mixer gives the items of a
        // second "Capture Source" (a second converter) index 1 and the same group, and turning one
        // on chooses the input of its own converter only. No other list offers them.
        if (AlsaMixer().mixer_selem_has_capture_switch(e)) {
            if (!AlsaMixer().mixer_selem_has_capture_switch_exclusive(e)) {
                layout.capture_switch.push_back(ref);
            } else {
                const int its_group = AlsaMixer().mixer_selem_get_capture_group(e);
                if (group < 0 && its_group >= 0)
                    group = its_group;
                if (its_group == group) {
                    const size_t at = size_t(std::find(indexes.begin(), indexes.end(), ref.index) - indexes.begin());
                    if (at == indexes.size())
                        indexes.push_back(ref.index);
                    if (at == 0) {
                        layout.exclusive.push_back(ref);
                    } else {
                        if (at > layout.exclusive_more.size())
                            layout.exclusive_more.emplace_back();
                        layout.exclusive_more[at - 1].push_back(ref);
                    }
                }
            }
        }
        // Of several enumerated capture elements, one named as a source is the input's choice.
        if (AlsaMixer().mixer_selem_is_enumerated(e) && AlsaMixer().mixer_selem_is_enum_capture(e) &&
            (layout.source.name.empty() || (ref.name.find("Source") != std::string::npos &&
                                            layout.source.name.find("Source") == std::string::npos))) {
            std::vector<std::string> items = EnumItems(e);
            if (!items.empty()) {
                layout.source = ref;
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
        if (!layout.master.name.empty()) {
            const MixerLineInfo master = PlaybackLine(mixer.Find(layout.master));
            out.line.channels = master.channels;
            out.line.controls = master.controls;
        }
        for (const Ref& element : layout.playback)
            out.sources.push_back(PlaybackLine(mixer.Find(element)));
        info->destinations.push_back(std::move(out));
        const std::vector<std::string> choices = layout.Choices();
        if (!layout.capture.empty() || !layout.capture_switch.empty() || !choices.empty()) {
            MixerDestinationInfo rec;
            rec.line.name = "Recording Control";
            rec.line.component_type = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
            if (!choices.empty())
                rec.line.controls.push_back(
                    {MIXERCONTROL_CONTROLTYPE_MUX, "Recording Source", 0, kBoolMaximum, 1, choices});
            if (!layout.capture_switch.empty()) {
                std::vector<std::string> items;
                for (const Ref& ref : layout.capture_switch)
                    items.push_back(LineName(ref));
                rec.line.controls.push_back({MIXERCONTROL_CONTROLTYPE_MIXER,
                                             choices.empty() ? "Recording Source" : "Capture Switch", 0,
                                             kBoolMaximum, 1, items});
            }
            for (const std::vector<Ref>& more : layout.MoreChoices()) {
                std::vector<std::string> items;
                for (const Ref& ref : more)
                    items.push_back(ref.name);
                rec.line.controls.push_back({MIXERCONTROL_CONTROLTYPE_MUX,
                                             "Recording Source " + std::to_string(more.front().index), 0,
                                             kBoolMaximum, 1, items});
            }
            std::vector<std::string> with_volume;
            for (const Ref& element : layout.capture) {
                rec.sources.push_back(CaptureLine(mixer.Find(element)));
                with_volume.push_back(rec.sources.back().name);
            }
            // An input the choice chooses is a line of its own, unless an element of its name
            // records it with a volume.
            for (const std::string& item : choices)
                if (std::find(with_volume.begin(), with_volume.end(), item) == with_volume.end()) {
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
            // In Describe's order: the choice, the capture switches, the further converters' choices.
            if (at.control < 0)
                return false;
            size_t control = size_t(at.control);
            if (!layout.Choices().empty() && control-- == 0)
                return SourceChoice(mixer, layout, values, write);
            if (!layout.capture_switch.empty() && control-- == 0)
                return Selection(mixer, layout, values, write);
            return control < layout.MoreChoices().size() &&
                   ExclusiveChoice(mixer, layout.MoreChoices()[control], values, write);
        }
        Ref element;
        if (at.destination == 0)
            element = at.source < 0 ? layout.master
                                    : (size_t(at.source) < layout.playback.size() ? layout.playback[size_t(at.source)] : Ref{});
        else if (at.destination == 1 && size_t(at.source) < layout.capture.size())
            element = layout.capture[size_t(at.source)];
        snd_mixer_elem_t* e = element.name.empty() ? nullptr : mixer.Find(element);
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
            if (AlsaMixer().mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
                return false;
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
            if (AlsaMixer().mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
                return false;
            values->push_back(on ? 1 : 0);
        }
        return true;
    }

    // The input the choice chooses, as one value for each item, the chosen one 1. A write chooses the
    // first item set; with none set the card keeps its input, as it must record one.
    static bool SourceChoice(const Mixer& mixer, const Layout& layout, std::vector<LONG>* values, bool write) {
        if (layout.source_items.empty())
            return ExclusiveChoice(mixer, layout.exclusive, values, write);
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

    // The same through one converter's exclusive switches: turning one on turns the others off.
    static bool ExclusiveChoice(const Mixer& mixer, const std::vector<Ref>& exclusive, std::vector<LONG>* values, bool write) {
        if (write) {
            const auto chosen = std::find_if(values->begin(), values->end(), [](LONG v) { return v != 0; });
            if (chosen == values->end())
                return true;
            const size_t item = size_t(chosen - values->begin());
            snd_mixer_elem_t* e = item < exclusive.size() ? mixer.Find(exclusive[item]) : nullptr;
            return e && AlsaMixer().mixer_selem_set_capture_switch_all(e, 1) == 0;
        }
        values->clear();
        for (const Ref& ref : exclusive) {
            snd_mixer_elem_t* e = mixer.Find(ref);
            int on = 0;
            if (!e || AlsaMixer().mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
                return false;
            values->push_back(on ? 1 : 0);
        }
        return true;
    }

    std::mutex _lock;
};

}  // namespace

std::shared_ptr<MixerDriver> AlsaMixerDriver() {
    return std::make_shared<AlsaDriver>();
}

}  // namespace fw

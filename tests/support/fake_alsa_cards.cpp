#include "support/fake_alsa_cards.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/multimedia/alsa_mixer_library.h"

namespace fw::test {

struct FakeAlsaCards::State {
    mutable std::mutex lock;
    std::vector<Card> cards;
    int open_mixers = 0;
    AlsaMixerLibrary table{};

    Card* Find(int number) {
        for (Card& card : cards)
            if (card.number == number)
                return &card;
        return nullptr;
    }
};

namespace {

FakeAlsaCards::State* g_state = nullptr;

struct FakeMixer;
struct FakeElem {
    FakeMixer* mixer = nullptr;
    size_t index = 0;
    FakeAlsaCards::Element* element = nullptr;
};
struct FakeMixer {
    FakeAlsaCards::Card* card = nullptr;
    bool loaded = false;
    std::vector<std::unique_ptr<FakeElem>> elements;
};

FakeMixer* M(snd_mixer_t* mixer) {
    return reinterpret_cast<FakeMixer*>(mixer);
}
FakeAlsaCards::Element& E(snd_mixer_elem_t* elem) {
    return *reinterpret_cast<FakeElem*>(elem)->element;
}
snd_mixer_elem_t* AsElem(FakeElem* elem) {
    return reinterpret_cast<snd_mixer_elem_t*>(elem);
}
// A mono element has one channel, whichever is asked for; a stereo one has front left and right.
int Channel(const FakeAlsaCards::Element& element, snd_mixer_selem_channel_id_t channel) {
    if (element.mono)
        return 0;
    return channel == SND_MIXER_SCHN_FRONT_RIGHT ? 1 : channel == SND_MIXER_SCHN_FRONT_LEFT ? 0 : -1;
}

int CardNext(int* card) {
    if (!card)
        return -EINVAL;
    std::lock_guard guard(g_state->lock);
    int next = -1;
    for (const auto& c : g_state->cards)
        if (c.number > *card && (next < 0 || c.number < next))
            next = c.number;
    *card = next;
    return 0;
}
int CardName(int card, char** name) {
    std::lock_guard guard(g_state->lock);
    const FakeAlsaCards::Card* found = g_state->Find(card);
    if (!found)
        return -ENODEV;
    *name = strdup(found->name.c_str());
    return 0;
}
int Open(snd_mixer_t** mixer, int) {
    std::lock_guard guard(g_state->lock);
    *mixer = reinterpret_cast<snd_mixer_t*>(new FakeMixer);
    ++g_state->open_mixers;
    return 0;
}
int Attach(snd_mixer_t* mixer, const char* name) {
    std::lock_guard guard(g_state->lock);
    if (std::strncmp(name, "hw:", 3) != 0)
        return -ENOENT;
    char* end = nullptr;
    const long number = std::strtol(name + 3, &end, 10);
    FakeAlsaCards::Card* card =
        end != name + 3 && *end == 0 ? g_state->Find(static_cast<int>(number)) : nullptr;
    if (!card)
        return -ENOENT;
    M(mixer)->card = card;
    return 0;
}
int Register(snd_mixer_t*, snd_mixer_selem_regopt*, snd_mixer_class_t**) {
    return 0;
}
int Load(snd_mixer_t* mixer) {
    FakeMixer& m = *M(mixer);
    if (!m.card)
        return -EBADFD;
    if (m.loaded)
        return 0;
    for (size_t i = 0; i < m.card->elements.size(); ++i)
        m.elements.push_back(std::make_unique<FakeElem>(FakeElem{&m, i, &m.card->elements[i]}));
    m.loaded = true;
    return 0;
}
int Close(snd_mixer_t* mixer) {
    std::lock_guard guard(g_state->lock);
    delete M(mixer);
    --g_state->open_mixers;
    return 0;
}
snd_mixer_elem_t* First(snd_mixer_t* mixer) {
    return M(mixer)->elements.empty() ? nullptr : AsElem(M(mixer)->elements.front().get());
}
snd_mixer_elem_t* Next(snd_mixer_elem_t* elem) {
    const FakeElem& e = *reinterpret_cast<FakeElem*>(elem);
    return e.index + 1 < e.mixer->elements.size() ? AsElem(e.mixer->elements[e.index + 1].get()) : nullptr;
}
int IsActive(snd_mixer_elem_t*) {
    return 1;
}
const char* Name(snd_mixer_elem_t* elem) {
    return E(elem).name.c_str();
}
int PlaybackMono(snd_mixer_elem_t* elem) {
    return E(elem).mono;
}
int CaptureMono(snd_mixer_elem_t* elem) {
    return E(elem).mono;
}
int HasPlaybackVolume(snd_mixer_elem_t* elem) {
    return E(elem).playback_volume;
}
int HasPlaybackSwitch(snd_mixer_elem_t* elem) {
    return E(elem).playback_switch;
}
int HasCaptureVolume(snd_mixer_elem_t* elem) {
    return E(elem).capture_volume;
}
int HasCaptureSwitch(snd_mixer_elem_t* elem) {
    return E(elem).capture_switch;
}
int Range(snd_mixer_elem_t* elem, long* min, long* max) {
    *min = E(elem).min;
    *max = E(elem).max;
    return 0;
}
int GetVolume(snd_mixer_elem_t* elem, bool capture, snd_mixer_selem_channel_id_t channel, long* value) {
    std::lock_guard guard(g_state->lock);
    const auto& e = E(elem);
    const int c = Channel(e, channel);
    if (c < 0 || !(capture ? e.capture_volume : e.playback_volume))
        return -EINVAL;
    *value = capture ? e.capture[c] : e.playback[c];
    return 0;
}
int SetVolume(snd_mixer_elem_t* elem, bool capture, snd_mixer_selem_channel_id_t channel, long value) {
    std::lock_guard guard(g_state->lock);
    auto& e = E(elem);
    const int c = Channel(e, channel);
    if (c < 0 || !(capture ? e.capture_volume : e.playback_volume))
        return -EINVAL;
    (capture ? e.capture : e.playback)[c] = std::clamp(value, e.min, e.max);
    return 0;
}
int GetPlayback(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, long* value) {
    return GetVolume(elem, false, channel, value);
}
int SetPlayback(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, long value) {
    return SetVolume(elem, false, channel, value);
}
int GetCapture(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, long* value) {
    return GetVolume(elem, true, channel, value);
}
int SetCapture(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, long value) {
    return SetVolume(elem, true, channel, value);
}
int GetSwitch(snd_mixer_elem_t* elem, bool capture, int* value) {
    std::lock_guard guard(g_state->lock);
    const auto& e = E(elem);
    if (!(capture ? e.capture_switch : e.playback_switch))
        return -EINVAL;
    *value = capture ? e.capture_on : e.playback_on;
    return 0;
}
int SetSwitch(snd_mixer_elem_t* elem, bool capture, int value) {
    std::lock_guard guard(g_state->lock);
    auto& e = E(elem);
    if (!(capture ? e.capture_switch : e.playback_switch))
        return -EINVAL;
    (capture ? e.capture_on : e.playback_on) = value != 0;
    return 0;
}
int GetPlaybackSwitch(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t, int* value) {
    return GetSwitch(elem, false, value);
}
int SetPlaybackSwitch(snd_mixer_elem_t* elem, int value) {
    return SetSwitch(elem, false, value);
}
int GetCaptureSwitch(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t, int* value) {
    return GetSwitch(elem, true, value);
}
int SetCaptureSwitch(snd_mixer_elem_t* elem, int value) {
    return SetSwitch(elem, true, value);
}

int IsEnumerated(snd_mixer_elem_t* elem) {
    return !E(elem).items.empty();
}
int IsEnumCapture(snd_mixer_elem_t* elem) {
    return !E(elem).items.empty() && E(elem).capture_enum;
}
int EnumItems(snd_mixer_elem_t* elem) {
    return E(elem).items.empty() ? -EINVAL : static_cast<int>(E(elem).items.size());
}
int EnumItemName(snd_mixer_elem_t* elem, unsigned int item, size_t maxlen, char* name) {
    const auto& e = E(elem);
    if (item >= e.items.size() || maxlen == 0)
        return -EINVAL;
    // Cut to the buffer, always ended.
    std::strncpy(name, e.items[item].c_str(), maxlen);
    name[maxlen - 1] = '\0';
    return 0;
}
int GetEnumItem(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, unsigned int* item) {
    std::lock_guard guard(g_state->lock);
    const auto& e = E(elem);
    const int c = Channel(e, channel);
    if (e.items.empty() || c < 0 || (e.mono && channel != SND_MIXER_SCHN_FRONT_LEFT))
        return -EINVAL;
    *item = e.item[c];
    return 0;
}
int SetEnumItem(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, unsigned int item) {
    std::lock_guard guard(g_state->lock);
    auto& e = E(elem);
    const int c = Channel(e, channel);
    if (e.items.empty() || c < 0 || (e.mono && channel != SND_MIXER_SCHN_FRONT_LEFT) || item >= e.items.size())
        return -EINVAL;
    e.item[c] = item;
    return 0;
}

}  // namespace

FakeAlsaCards::Card FakeAlsaCards::Onboard(int number, const std::string& name) {
    Card card{number, name, {}};
    Element master;
    master.name = "Master";
    master.playback_volume = master.playback_switch = true;
    master.playback[0] = master.playback[1] = 24;
    Element capture;
    capture.name = "Capture";
    capture.capture_volume = capture.capture_switch = true;
    capture.min = 0;
    capture.max = 63;
    capture.capture[0] = capture.capture[1] = 40;
    capture.capture_on = true;
    Element source;
    source.name = "Input Source";
    source.mono = true;
    source.items = {"Mic", "Front Mic", "Line"};
    source.capture_enum = true;
    card.elements = {master, capture, source};
    return card;
}

FakeAlsaCards::Card FakeAlsaCards::Typical(int number, const std::string& name) {
    Card card{number, name, {}};
    Element master;
    master.name = "Master";
    master.playback_volume = master.playback_switch = true;
    master.playback[0] = master.playback[1] = 24;
    Element line;
    line.name = "Line";
    line.capture_volume = line.capture_switch = true;
    line.capture[0] = line.capture[1] = 16;
    line.capture_on = true;
    Element mic;
    mic.name = "Mic";
    mic.mono = true;
    mic.capture_volume = mic.capture_switch = true;
    mic.capture[0] = 8;
    card.elements = {master, line, mic};
    return card;
}

FakeAlsaCards::FakeAlsaCards(std::vector<Card> cards) : _state(std::make_unique<State>()) {
    _state->cards = std::move(cards);
    AlsaMixerLibrary& t = _state->table;
    t.card_next = &CardNext;
    t.card_get_name = &CardName;
    t.mixer_open = &Open;
    t.mixer_attach = &Attach;
    t.mixer_selem_register = &Register;
    t.mixer_load = &Load;
    t.mixer_close = &Close;
    t.mixer_first_elem = &First;
    t.mixer_elem_next = &Next;
    t.mixer_selem_is_active = &IsActive;
    t.mixer_selem_get_name = &Name;
    t.mixer_selem_is_playback_mono = &PlaybackMono;
    t.mixer_selem_is_capture_mono = &CaptureMono;
    t.mixer_selem_has_playback_volume = &HasPlaybackVolume;
    t.mixer_selem_has_playback_switch = &HasPlaybackSwitch;
    t.mixer_selem_has_capture_volume = &HasCaptureVolume;
    t.mixer_selem_has_capture_switch = &HasCaptureSwitch;
    t.mixer_selem_get_playback_volume_range = &Range;
    t.mixer_selem_get_capture_volume_range = &Range;
    t.mixer_selem_get_playback_volume = &GetPlayback;
    t.mixer_selem_set_playback_volume = &SetPlayback;
    t.mixer_selem_get_capture_volume = &GetCapture;
    t.mixer_selem_set_capture_volume = &SetCapture;
    t.mixer_selem_get_playback_switch = &GetPlaybackSwitch;
    t.mixer_selem_set_playback_switch_all = &SetPlaybackSwitch;
    t.mixer_selem_get_capture_switch = &GetCaptureSwitch;
    t.mixer_selem_set_capture_switch_all = &SetCaptureSwitch;
    t.mixer_selem_is_enumerated = &IsEnumerated;
    t.mixer_selem_is_enum_capture = &IsEnumCapture;
    t.mixer_selem_get_enum_items = &EnumItems;
    t.mixer_selem_get_enum_item_name = &EnumItemName;
    t.mixer_selem_get_enum_item = &GetEnumItem;
    t.mixer_selem_set_enum_item = &SetEnumItem;
    g_state = _state.get();
    SetAlsaMixerLibrary(&_state->table);
}

FakeAlsaCards::~FakeAlsaCards() {
    SetAlsaMixerLibrary(nullptr);
    g_state = nullptr;
}

FakeAlsaCards::Element FakeAlsaCards::Get(int number, const std::string& element) const {
    std::lock_guard guard(_state->lock);
    if (Card* card = _state->Find(number))
        for (const Element& e : card->elements)
            if (e.name == element)
                return e;
    return {};
}

int FakeAlsaCards::OpenMixers() const {
    std::lock_guard guard(_state->lock);
    return _state->open_mixers;
}

}  // namespace fw::test

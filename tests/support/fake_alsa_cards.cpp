#include "support/fake_alsa_cards.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>
#include <tuple>

#include "platform/multimedia/alsa_mixer_library.h"
#include "platform/multimedia/alsa_pcm_library.h"

namespace fw::test {
namespace {
struct FakePcm;
}  // namespace

struct FakeAlsaCards::State {
    mutable std::mutex lock;
    std::vector<Card> cards;
    int open_mixers = 0;
    AlsaMixerLibrary table{};
    AlsaPcmLibrary pcm_table{};
    struct HeldUp {
        double after_seconds = -1;
        int ms = 0;
    };
    std::map<int, HeldUp> held_up;  // by card
    std::map<int, int> overruns;    // by card
    std::vector<FakePcm*> pcms;  // open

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
// A simple element: a card's element, or an item of its "Capture Source" shown as an element of the
// item's name; an element of the card that has that name takes the item's capture switch.
struct FakeElem {
    FakeMixer* mixer = nullptr;
    size_t position = 0;
    FakeAlsaCards::Element* element = nullptr;
    FakeAlsaCards::Element* source = nullptr;  // the "Capture Source" whose item it is
    unsigned item = 0;
};
struct FakeMixer {
    FakeAlsaCards::Card* card = nullptr;
    bool loaded = false;
    std::vector<std::unique_ptr<FakeElem>> elements;
    std::vector<std::unique_ptr<FakeAlsaCards::Element>> items;  // of items no element has the name of
};

FakeMixer* M(snd_mixer_t* mixer) {
    return reinterpret_cast<FakeMixer*>(mixer);
}
FakeElem& FE(snd_mixer_elem_t* elem) {
    return *reinterpret_cast<FakeElem*>(elem);
}
FakeAlsaCards::Element& E(snd_mixer_elem_t* elem) {
    return *FE(elem).element;
}
snd_mixer_elem_t* AsElem(FakeElem* elem) {
    return reinterpret_cast<snd_mixer_elem_t*>(elem);
}
// The order the simple mixer lists its elements in, measured with the installed library over a
// control plugin giving controls of these names in the opposite order: by name in this order, then
// by index. A name not measured comes after them, by name.
size_t ListedRank(const std::string& name) {
    static const char* const measured[] = {"Master", "Speakers", "Front Mic", "Line", "CD", "Mic", "Capture", "Input Source"};
    return size_t(std::find(std::begin(measured), std::end(measured), name) - std::begin(measured));
}
bool IsCaptureSource(const FakeAlsaCards::Element& element) {
    return element.name == "Capture Source" && !element.items.empty();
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
// Measured with the installed library over a control plugin: a stereo "Capture Source" enumeration
// is no simple element; each of its items is one, of the item's name (joining the element of that
// name, index 0, such as "Mic" of "Mic Capture Volume"), with a capture switch, exclusive in group 0,
// in the enumeration's channels. Elements of one name and another index stay apart. A second
// "Capture Source" (index 1, a card with two converters) gives items of index 1, joining elements
// of index 1, and exclusive in group 0 as well.
int Load(snd_mixer_t* mixer) {
    FakeMixer& m = *M(mixer);
    if (!m.card)
        return -EBADFD;
    if (m.loaded)
        return 0;
    auto& elements = m.card->elements;
    struct Item {
        FakeAlsaCards::Element* source;
        unsigned item;
    };
    // Items that an element of their name and of their enumeration's index takes.
    std::map<std::pair<std::string, unsigned>, Item> joined;
    for (auto& e : elements)
        if (IsCaptureSource(e))
            for (unsigned k = 0; k < e.items.size(); ++k)
                for (auto& other : elements)
                    if (!IsCaptureSource(other) && other.name == e.items[k] && other.index == e.index)
                        joined.emplace(std::pair(e.items[k], e.index), Item{&e, k});
    auto add = [&](FakeAlsaCards::Element* element, FakeAlsaCards::Element* source, unsigned item) {
        m.elements.push_back(std::make_unique<FakeElem>(FakeElem{&m, m.elements.size(), element, source, item}));
    };
    for (auto& e : elements) {
        if (!IsCaptureSource(e)) {
            const auto found = joined.find(std::pair(e.name, e.index));
            add(&e, found == joined.end() ? nullptr : found->second.source,
                found == joined.end() ? 0 : found->second.item);
            continue;
        }
        for (unsigned k = 0; k < e.items.size(); ++k) {
            if (joined.count(std::pair(e.items[k], e.index)))
                continue;
            auto own = std::make_unique<FakeAlsaCards::Element>();
            own->name = e.items[k];
            own->index = e.index;
            own->mono = e.mono;
            add(own.get(), &e, k);
            m.items.push_back(std::move(own));
        }
    }
    std::stable_sort(m.elements.begin(), m.elements.end(), [](const auto& a, const auto& b) {
        const std::string &x = a->element->name, &y = b->element->name;
        return std::tuple(ListedRank(x), x, a->element->index) < std::tuple(ListedRank(y), y, b->element->index);
    });
    for (size_t i = 0; i < m.elements.size(); ++i)
        m.elements[i]->position = i;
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
    const FakeElem& e = FE(elem);
    return e.position + 1 < e.mixer->elements.size() ? AsElem(e.mixer->elements[e.position + 1].get()) : nullptr;
}
int IsActive(snd_mixer_elem_t*) {
    return 1;
}
const char* Name(snd_mixer_elem_t* elem) {
    return E(elem).name.c_str();
}
unsigned GetIndex(snd_mixer_elem_t* elem) {
    return E(elem).index;
}
int PlaybackMono(snd_mixer_elem_t* elem) {
    return E(elem).mono;
}
// An item's element is as mono as its enumeration (measured: "Mic" of a mono volume and a stereo
// "Capture Source" is not mono).
int CaptureMono(snd_mixer_elem_t* elem) {
    return FE(elem).source ? FE(elem).source->mono : E(elem).mono;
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
    return E(elem).capture_switch || FE(elem).source;
}
int HasCaptureSwitchExclusive(snd_mixer_elem_t* elem) {
    return FE(elem).source != nullptr;
}
// Measured: 0 for the items of "Capture Source", -EINVAL for an element without an exclusive switch.
int CaptureGroup(snd_mixer_elem_t* elem) {
    return FE(elem).source ? 0 : -EINVAL;
}
// Measured: -EINVAL for an element without a volume of that direction.
int Range(snd_mixer_elem_t* elem, bool capture, long* min, long* max) {
    std::lock_guard guard(g_state->lock);
    const auto& e = E(elem);
    if (e.failing)
        return e.failing;
    if (!(capture ? e.capture_volume : e.playback_volume))
        return -EINVAL;
    *min = e.min;
    *max = e.max;
    return 0;
}
int PlaybackRange(snd_mixer_elem_t* elem, long* min, long* max) {
    return Range(elem, false, min, max);
}
int CaptureRange(snd_mixer_elem_t* elem, long* min, long* max) {
    return Range(elem, true, min, max);
}
int GetVolume(snd_mixer_elem_t* elem, bool capture, snd_mixer_selem_channel_id_t channel, long* value) {
    std::lock_guard guard(g_state->lock);
    const auto& e = E(elem);
    const int c = Channel(e, channel);
    if (e.failing)
        return e.failing;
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
// An item's switch is on in each channel whose enumeration chooses the item (measured).
int GetSwitch(snd_mixer_elem_t* elem, bool capture, snd_mixer_selem_channel_id_t channel, int* value) {
    std::lock_guard guard(g_state->lock);
    const FakeElem& fe = FE(elem);
    const auto& e = *fe.element;
    if (e.failing)
        return e.failing;
    if (capture && fe.source) {
        const int c = Channel(*fe.source, channel);
        if (c < 0)
            return -EINVAL;
        *value = fe.source->item[c] == fe.item;
        return 0;
    }
    if (!(capture ? e.capture_switch : e.playback_switch))
        return -EINVAL;
    *value = capture ? e.capture_on : e.playback_on;
    return 0;
}
// Turning an item's switch on chooses the item in every channel; turning it off leaves the choice as
// it is (measured: the same items are written back).
int SetSwitch(snd_mixer_elem_t* elem, bool capture, int value) {
    std::lock_guard guard(g_state->lock);
    const FakeElem& fe = FE(elem);
    auto& e = *fe.element;
    if (capture && fe.source) {
        if (value)
            fe.source->item[0] = fe.source->item[1] = fe.item;
        return 0;
    }
    if (!(capture ? e.capture_switch : e.playback_switch))
        return -EINVAL;
    (capture ? e.capture_on : e.playback_on) = value != 0;
    return 0;
}
int GetPlaybackSwitch(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, int* value) {
    return GetSwitch(elem, false, channel, value);
}
int SetPlaybackSwitch(snd_mixer_elem_t* elem, int value) {
    return SetSwitch(elem, false, value);
}
int GetCaptureSwitch(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, int* value) {
    return GetSwitch(elem, true, channel, value);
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
    if (e.failing)
        return e.failing;
    if (e.items.empty() || c < 0 || (e.mono && channel != SND_MIXER_SCHN_FRONT_LEFT))
        return -EINVAL;
    *item = e.item[c];
    return 0;
}
int SetEnumItem(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel, unsigned int item) {
    std::lock_guard guard(g_state->lock);
    auto& e = E(elem);
    const int c = Channel(e, channel);
    if (e.items.empty() || c < 0 || (e.mono && channel != SND_MIXER_SCHN_FRONT_LEFT) ||
        item >= e.items.size())
        return -EINVAL;
    e.item[c] = item;
    return 0;
}

// The capture PCM.

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr int kNeverStartedWaitSeconds = 10;

struct FakePcm {
    int card = 0;
    snd_pcm_state_t state = SND_PCM_STATE_OPEN;
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned rate = 0, channels = 0;
    snd_pcm_uframes_t buffer = 0, period = 0, start_threshold = 0;
    bool starts_at_any_read = false;  // dsnoop
    int64_t trigger_ns = 0;      // when it last started, or stopped in an overrun
    int64_t run_ns = 0;          // how long it ran before it last started
    uint64_t read = 0;           // frames read since it last started
    snd_pcm_uframes_t held = 0;  // frames it held when it stopped
    bool held_up = false;        // its reader was held up once
};
FakePcm* P(snd_pcm_t* pcm) {
    return reinterpret_cast<FakePcm*>(pcm);
}
struct FakeStatus {
    snd_pcm_state_t state;
    int64_t trigger_ns;
    snd_pcm_uframes_t avail;
};

// The frames the card has taken since the PCM started, and the overrun once the reader let them
// fill the buffer: the PCM stops when the buffer is full (the stop threshold snd_pcm_set_params
// leaves at the buffer's size, in the library's installed code), its status then holding the time
// it stopped (the trigger time, alsa/pcm.h) and the frames it held.
uint64_t Taken(const FakePcm& pcm, int64_t now) {
    return uint64_t((now - pcm.trigger_ns) * int64_t(pcm.rate) / 1'000'000'000);
}
void CheckOverrun(FakePcm& pcm, int64_t now) {
    if (pcm.state != SND_PCM_STATE_RUNNING || Taken(pcm, now) < pcm.read + pcm.buffer)
        return;
    pcm.state = SND_PCM_STATE_XRUN;
    const int64_t full = pcm.trigger_ns + int64_t((pcm.read + pcm.buffer) * 1'000'000'000 / pcm.rate);
    pcm.run_ns += full - pcm.trigger_ns;
    pcm.trigger_ns = full;
    pcm.held = pcm.buffer;
    ++g_state->overruns[pcm.card];
}
void Start(FakePcm& pcm, int64_t now) {
    pcm.state = SND_PCM_STATE_RUNNING;
    pcm.trigger_ns = now;
    pcm.read = 0;
}

// The sound the card records at a moment: the tones of the inputs its mixer chooses.
double Sample(const FakeAlsaCards::Card& card, double seconds) {
    double value = 0;
    for (const auto& e : card.elements) {
        double hz = 0;
        if (!e.items.empty() && e.item[0] < e.item_tones.size())
            hz = e.item_tones[e.item[0]];
        else if (e.capture_switch && e.capture_on)
            hz = e.tone_hz;
        if (hz > 0)
            value += 0.25 * std::sin(2 * std::numbers::pi * hz * seconds);
    }
    return value;
}

int PcmOpen(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int) {
    std::lock_guard guard(g_state->lock);
    if (stream != SND_PCM_STREAM_CAPTURE)
        return -ENOENT;
    const std::string asked = name;
    int number = -1;
    if (asked == "default" && !g_state->cards.empty())
        number = g_state->cards.front().number;
    for (const char* prefix : {"hw:", "sysdefault:"})
        if (asked.rfind(prefix, 0) == 0) {
            char* end = nullptr;
            const char* digits = name + std::strlen(prefix);
            const long n = std::strtol(digits, &end, 10);
            if (end != digits && *end == 0)
                number = static_cast<int>(n);
        }
    if (number < 0 || !g_state->Find(number))
        return -ENOENT;
    auto* opened = new FakePcm;
    opened->card = number;
    opened->starts_at_any_read = asked.rfind("hw:", 0) != 0 && g_state->Find(number)->dsnoop;
    *pcm = reinterpret_cast<snd_pcm_t*>(opened);
    g_state->pcms.push_back(opened);
    return 0;
}
int PcmClose(snd_pcm_t* pcm) {
    std::lock_guard guard(g_state->lock);
    std::erase(g_state->pcms, P(pcm));
    delete P(pcm);
    return 0;
}
int PcmSetParams(snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access, unsigned channels,
                 unsigned rate, int, unsigned latency) {
    std::lock_guard guard(g_state->lock);
    FakePcm& p = *P(pcm);
    if (access != SND_PCM_ACCESS_RW_INTERLEAVED ||
        (format != SND_PCM_FORMAT_S16_LE && format != SND_PCM_FORMAT_U8) || channels < 1 || channels > 2 ||
        rate < 8000 || rate > 96000 || p.state == SND_PCM_STATE_RUNNING)
        return -EINVAL;
    p.format = format;
    p.channels = channels;
    p.rate = rate;
    // The latency is the buffer's; the installed library cuts it into four periods.
    p.buffer = snd_pcm_uframes_t(uint64_t(rate) * latency / 1'000'000);
    p.period = std::max<snd_pcm_uframes_t>(1, p.buffer / 4);
    // Measured with the installed library (the null PCM, 44.1 kHz stereo, 200 ms): buffer 8820,
    // period 2205, start and stop thresholds 8820.
    p.start_threshold = p.buffer;
    p.state = SND_PCM_STATE_PREPARED;
    return 0;
}
int PcmGetParams(snd_pcm_t* pcm, snd_pcm_uframes_t* buffer, snd_pcm_uframes_t* period) {
    std::lock_guard guard(g_state->lock);
    if (P(pcm)->state == SND_PCM_STATE_OPEN)
        return -EBADFD;
    *buffer = P(pcm)->buffer;
    *period = P(pcm)->period;
    return 0;
}
snd_pcm_sframes_t PcmReadi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t size) {
    FakePcm& p = *P(pcm);
    {
        std::lock_guard guard(g_state->lock);
        if (p.state == SND_PCM_STATE_SUSPENDED)
            return -ESTRPIPE;
        // The kernel starts a prepared capture from a read only when the read asks for at least the
        // start threshold (alsa-lib's documentation of snd_pcm_sw_params_set_start_threshold: "when
        // requested capture frames are >= threshold"); alsa-lib's own plugins start it at any read
        // (measured: the null PCM runs after a read of 100 frames, its threshold 8820).
        if (p.state == SND_PCM_STATE_PREPARED && (p.starts_at_any_read || size >= p.start_threshold))
            Start(p, NowNs());
        // A capture that does not run gives a blocking read nothing: the kernel waits ten seconds
        // for frames, then gives up with -EIO.
        if (p.state == SND_PCM_STATE_PREPARED) {
            g_state->lock.unlock();
            std::this_thread::sleep_for(std::chrono::seconds(kNeverStartedWaitSeconds));
            g_state->lock.lock();
            if (p.state == SND_PCM_STATE_PREPARED)
                return -EIO;
        }
        const auto held_up = g_state->held_up.find(p.card);
        const int64_t ran = p.run_ns + (NowNs() - p.trigger_ns);
        int wait_ms = 0;
        if (held_up != g_state->held_up.end() && !p.held_up && held_up->second.after_seconds >= 0 &&
            ran >= int64_t(held_up->second.after_seconds * 1e9)) {
            p.held_up = true;
            wait_ms = held_up->second.ms;
        }
        if (wait_ms > 0) {
            g_state->lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
            g_state->lock.lock();
        }
    }
    for (;;) {
        int64_t due = 0;
        {
            std::lock_guard guard(g_state->lock);
            const int64_t now = NowNs();
            CheckOverrun(p, now);
            if (p.state == SND_PCM_STATE_XRUN)
                return -EPIPE;
            if (p.state == SND_PCM_STATE_SUSPENDED)
                return -ESTRPIPE;
            if (p.state != SND_PCM_STATE_RUNNING)
                return -EBADFD;
            if (Taken(p, now) >= p.read + size) {
                const FakeAlsaCards::Card& card = *g_state->Find(p.card);
                for (snd_pcm_uframes_t i = 0; i < size; ++i) {
                    const int64_t at = p.trigger_ns + int64_t((p.read + i) * 1'000'000'000 / p.rate);
                    const double value = Sample(card, double(at) / 1e9);
                    for (unsigned c = 0; c < p.channels; ++c) {
                        const size_t n = size_t(i) * p.channels + c;
                        if (p.format == SND_PCM_FORMAT_U8)
                            static_cast<uint8_t*>(buffer)[n] = uint8_t(std::lround(128 + 127 * value));
                        else
                            static_cast<int16_t*>(buffer)[n] = int16_t(std::lround(32767 * value));
                    }
                }
                p.read += size;
                return snd_pcm_sframes_t(size);
            }
            due = p.trigger_ns + int64_t((p.read + size) * 1'000'000'000 / p.rate);
        }
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<int64_t>(due - NowNs(), 100'000)));
    }
}
int PcmPrepare(snd_pcm_t* pcm) {
    std::lock_guard guard(g_state->lock);
    FakePcm& p = *P(pcm);
    if (p.state == SND_PCM_STATE_OPEN)
        return -EBADFD;
    p.state = SND_PCM_STATE_PREPARED;
    p.read = 0;
    p.held = 0;
    return 0;
}
// The kernel's resume: a suspended PCM runs again where its driver can resume it (what the card
// took meanwhile is lost), else -ENOSYS.
int PcmResume(snd_pcm_t* pcm) {
    std::lock_guard guard(g_state->lock);
    FakePcm& p = *P(pcm);
    if (p.state != SND_PCM_STATE_SUSPENDED)
        return -EBADFD;
    if (!g_state->Find(p.card)->resumes)
        return -ENOSYS;
    Start(p, NowNs());
    return 0;
}
// As documented, -EINTR, -EPIPE (an overrun) and -ESTRPIPE (a suspend) are handled; any other
// error is returned as it stands. An overrun prepares the PCM again. A suspend, in the installed
// library's code, is first resumed (again while the resume answers -EAGAIN), and prepared only
// when the resume fails: a resumed capture runs already.
int PcmRecover(snd_pcm_t* pcm, int err, int) {
    if (err == -EINTR)
        return 0;
    if (err == -EPIPE)
        return PcmPrepare(pcm);
    if (err == -ESTRPIPE)
        return PcmResume(pcm) == 0 ? 0 : PcmPrepare(pcm);
    return err;
}
int PcmStart(snd_pcm_t* pcm) {
    std::lock_guard guard(g_state->lock);
    FakePcm& p = *P(pcm);
    if (p.state != SND_PCM_STATE_PREPARED)
        return -EBADFD;
    Start(p, NowNs());
    return 0;
}
int PcmDrop(snd_pcm_t* pcm) {
    std::lock_guard guard(g_state->lock);
    FakePcm& p = *P(pcm);
    if (p.state == SND_PCM_STATE_OPEN)
        return -EBADFD;
    if (p.state == SND_PCM_STATE_RUNNING)
        p.run_ns += NowNs() - p.trigger_ns;
    p.state = SND_PCM_STATE_SETUP;
    return 0;
}
int PcmInfoMalloc(snd_pcm_info_t** info) {
    *info = reinterpret_cast<snd_pcm_info_t*>(new std::string);
    return 0;
}
void PcmInfoFree(snd_pcm_info_t* info) {
    delete reinterpret_cast<std::string*>(info);
}
int PcmInfo(snd_pcm_t* pcm, snd_pcm_info_t* info) {
    std::lock_guard guard(g_state->lock);
    *reinterpret_cast<std::string*>(info) = g_state->Find(P(pcm)->card)->name + " Analog";
    return 0;
}
const char* PcmInfoName(const snd_pcm_info_t* info) {
    return reinterpret_cast<const std::string*>(info)->c_str();
}
int StatusMalloc(snd_pcm_status_t** status) {
    *status = reinterpret_cast<snd_pcm_status_t*>(new FakeStatus{});
    return 0;
}
void StatusFree(snd_pcm_status_t* status) {
    delete reinterpret_cast<FakeStatus*>(status);
}
int Status(snd_pcm_t* pcm, snd_pcm_status_t* status) {
    std::lock_guard guard(g_state->lock);
    FakePcm& p = *P(pcm);
    const int64_t now = NowNs();
    CheckOverrun(p, now);
    auto& s = *reinterpret_cast<FakeStatus*>(status);
    s.state = p.state;
    s.trigger_ns = p.trigger_ns;
    s.avail = p.state == SND_PCM_STATE_XRUN      ? p.held
              : p.state == SND_PCM_STATE_RUNNING ? snd_pcm_uframes_t(Taken(p, now) - p.read)
                                                 : 0;
    return 0;
}
snd_pcm_state_t StatusState(const snd_pcm_status_t* status) {
    return reinterpret_cast<const FakeStatus*>(status)->state;
}
void StatusTrigger(const snd_pcm_status_t* status, snd_htimestamp_t* time) {
    const int64_t ns = reinterpret_cast<const FakeStatus*>(status)->trigger_ns;
    time->tv_sec = ns / 1'000'000'000;
    time->tv_nsec = ns % 1'000'000'000;
}
snd_pcm_uframes_t StatusAvail(const snd_pcm_status_t* status) {
    return reinterpret_cast<const FakeStatus*>(status)->avail;
}

// The playback master that every card has, at a middle volume.
FakeAlsaCards::Element MasterElement() {
    FakeAlsaCards::Element master;
    master.name = "Master";
    master.playback_volume = master.playback_switch = true;
    master.playback[0] = master.playback[1] = 24;
    return master;
}

}  // namespace

FakeAlsaCards::Card FakeAlsaCards::Onboard(int number, const std::string& name) {
    Card card{number, name, {}};
    const Element master = MasterElement();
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
    source.item_tones = {1000, 700, 440};
    card.elements = {master, capture, source};
    return card;
}

FakeAlsaCards::Card FakeAlsaCards::Typical(int number, const std::string& name) {
    Card card{number, name, {}};
    const Element master = MasterElement();
    Element line;
    line.name = "Line";
    line.capture_volume = line.capture_switch = true;
    line.capture[0] = line.capture[1] = 16;
    line.capture_on = true;
    line.tone_hz = 440;
    Element mic;
    mic.name = "Mic";
    mic.mono = true;
    mic.capture_volume = mic.capture_switch = true;
    mic.capture[0] = 8;
    mic.tone_hz = 1000;
    card.elements = {master, line, mic};
    return card;
}

FakeAlsaCards::FakeAlsaCards(std::vector<Card> cards, bool recording) : _state(std::make_unique<State>()) {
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
    t.mixer_selem_get_index = &GetIndex;
    t.mixer_selem_is_playback_mono = &PlaybackMono;
    t.mixer_selem_is_capture_mono = &CaptureMono;
    t.mixer_selem_has_playback_volume = &HasPlaybackVolume;
    t.mixer_selem_has_playback_switch = &HasPlaybackSwitch;
    t.mixer_selem_has_capture_volume = &HasCaptureVolume;
    t.mixer_selem_has_capture_switch = &HasCaptureSwitch;
    t.mixer_selem_get_playback_volume_range = &PlaybackRange;
    t.mixer_selem_get_capture_volume_range = &CaptureRange;
    t.mixer_selem_get_playback_volume = &GetPlayback;
    t.mixer_selem_set_playback_volume = &SetPlayback;
    t.mixer_selem_get_capture_volume = &GetCapture;
    t.mixer_selem_set_capture_volume = &SetCapture;
    t.mixer_selem_get_playback_switch = &GetPlaybackSwitch;
    t.mixer_selem_set_playback_switch_all = &SetPlaybackSwitch;
    t.mixer_selem_get_capture_switch = &GetCaptureSwitch;
    t.mixer_selem_set_capture_switch_all = &SetCaptureSwitch;
    t.mixer_selem_has_capture_switch_exclusive = &HasCaptureSwitchExclusive;
    t.mixer_selem_get_capture_group = &CaptureGroup;
    t.mixer_selem_is_enumerated = &IsEnumerated;
    t.mixer_selem_is_enum_capture = &IsEnumCapture;
    t.mixer_selem_get_enum_items = &EnumItems;
    t.mixer_selem_get_enum_item_name = &EnumItemName;
    t.mixer_selem_get_enum_item = &GetEnumItem;
    t.mixer_selem_set_enum_item = &SetEnumItem;
    AlsaPcmLibrary& p = _state->pcm_table;
    p.open = &PcmOpen;
    p.close = &PcmClose;
    p.set_params = &PcmSetParams;
    p.get_params = &PcmGetParams;
    p.readi = &PcmReadi;
    p.recover = &PcmRecover;
    p.prepare = &PcmPrepare;
    p.start = &PcmStart;
    p.drop = &PcmDrop;
    p.info_malloc = &PcmInfoMalloc;
    p.info_free = &PcmInfoFree;
    p.info = &PcmInfo;
    p.info_get_name = &PcmInfoName;
    p.status_malloc = &StatusMalloc;
    p.status_free = &StatusFree;
    p.status = &Status;
    p.status_get_state = &StatusState;
    p.status_get_trigger_htstamp = &StatusTrigger;
    p.status_get_avail = &StatusAvail;
    g_state = _state.get();
    SetAlsaMixerLibrary(&_state->table);
    if (recording)
        SetAlsaPcmLibrary(&_state->pcm_table);
}

FakeAlsaCards::~FakeAlsaCards() {
    SetAlsaPcmLibrary(nullptr);
    SetAlsaMixerLibrary(nullptr);
    g_state = nullptr;
}

FakeAlsaCards::Element FakeAlsaCards::Get(int number, const std::string& element, unsigned index) const {
    std::lock_guard guard(_state->lock);
    if (Card* card = _state->Find(number))
        for (const Element& e : card->elements)
            if (e.name == element && e.index == index)
                return e;
    return {};
}

void FakeAlsaCards::FailReads(int number, const std::string& element, int error) {
    std::lock_guard guard(_state->lock);
    if (Card* card = _state->Find(number))
        for (Element& e : card->elements)
            if (e.name == element)
                e.failing = error;
}

int FakeAlsaCards::OpenMixers() const {
    std::lock_guard guard(_state->lock);
    return _state->open_mixers;
}

void FakeAlsaCards::HoldUpReader(int number, double after_seconds, int ms) {
    std::lock_guard guard(_state->lock);
    _state->held_up[number] = {after_seconds, ms};
}

int FakeAlsaCards::Overruns(int number) const {
    std::lock_guard guard(_state->lock);
    const auto found = _state->overruns.find(number);
    return found == _state->overruns.end() ? 0 : found->second;
}

void FakeAlsaCards::Suspend(int number) {
    std::lock_guard guard(_state->lock);
    for (FakePcm* pcm : _state->pcms)
        if (pcm->card == number && pcm->state == SND_PCM_STATE_RUNNING) {
            pcm->run_ns += NowNs() - pcm->trigger_ns;
            pcm->state = SND_PCM_STATE_SUSPENDED;
        }
}

}  // namespace fw::test

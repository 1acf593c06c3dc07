/*
 * Keeps simulated mixer controls and a simulated tone source in memory and installs them behind
 * the program's own hooks, SetMixerDriver and SoundInput::SetOpener. A mixer call names a device,
 * destination, source and control; the driver checks that address against its device descriptions,
 * then reads or stores the entries under it. The tone side hands out an input per accepted open
 * request, and each input works out its samples from a running frame count and sleeps until a card
 * would have recorded them. The destructors clear the hooks, so an installing object must live as
 * long as the test needs its twin.
 */
#pragma once

// Twins of the sound card's recording side for tests (header only): a mixer device with the lines a
// typical card has, whose values are kept in memory, and a sound input that records a steady tone at
// a card's pace (timed by the program's clock). Each is installed while its object lives.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <tuple>

#include "platform/multimedia/mixer_api.h"
#include "platform/multimedia/sound_input.h"
#include "platform/system/clock.h"

namespace fw::test {

// Holds the descriptions in `devices` apart from the values in `_values`. An address is resolved
// against the descriptions first, so Read, Write and Get agree on which controls exist. The public
// methods take `_lock` themselves; the private helpers expect it to be held already, since
// std::mutex cannot be locked twice by one thread.
class SimulatedMixerDriver final : public MixerDriver {
public:
    std::vector<MixerDeviceInfo> devices;

    UINT DeviceCount() override {
        std::lock_guard lock(_lock);
        return UINT(devices.size());
    }
    bool Describe(UINT device, MixerDeviceInfo* info) override {
        std::lock_guard lock(_lock);
        if (device >= devices.size())
            return false;
        *info = devices[device];
        return true;
    }
    bool Read(UINT device, const MixerControlAddress& at, std::vector<LONG>* values) override {
        std::lock_guard lock(_lock);
        // Resolves the address before touching `values`, so a failed read leaves the caller's
        // vector as it was.
        const MixerControlInfo* control = Control(device, at);
        if (!control)
            return false;
        *values = ValuesLocked(device, at, *control);
        return true;
    }
    bool Write(UINT device, const MixerControlAddress& at, const std::vector<LONG>& values) override {
        std::lock_guard lock(_lock);
        const MixerControlInfo* control = Control(device, at);
        if (!control)
            return false;
        // Counts writes that reached an existing control; a bad address has already returned, and
        // Set does not count.
        ++writes;
        // Keeps the vector as given, so a later Read returns the same number of entries in the
        // same order.
        _values[Key(device, at)] = values;
        return true;
    }
    // Sets a control's raw entries directly (a meter's reading, say).
    void Set(UINT device, const MixerControlAddress& at, std::vector<LONG> values) {
        // Unlike Write, this does not look the address up, so a test must pass one that Control
        // accepts for Read to return the values.
        std::lock_guard lock(_lock);
        _values[Key(device, at)] = std::move(values);
    }
    std::vector<LONG> Get(UINT device, const MixerControlAddress& at) {
        std::lock_guard lock(_lock);
        const MixerControlInfo* control = Control(device, at);
        // An address that names no control gives an empty vector.
        return control ? ValuesLocked(device, at, *control) : std::vector<LONG>{};
    }
    int writes = 0;

private:
    using KeyType = std::tuple<UINT, int, int, int>;
    // The device is part of the key, so two cards with the same layout keep separate values.
    static KeyType Key(UINT device, const MixerControlAddress& at) {
        return {device, at.destination, at.source, at.control};
    }
    // Turns an address into a control description, or null when an index is out of range. A
    // negative source means the destination's own line: on the typical card, destination 1, source
    // -1, control 0 is the "Recording Source" selection, while destination 1, source 2, control 1
    // is the microphone's meter. The pointer leads into `devices`, so it must not outlive a change
    // to that vector.
    const MixerControlInfo* Control(UINT device, const MixerControlAddress& at) const {
        if (device >= devices.size() || at.destination < 0 ||
            size_t(at.destination) >= devices[device].destinations.size())
            return nullptr;
        const MixerDestinationInfo& dest = devices[device].destinations[size_t(at.destination)];
        const MixerLineInfo* line = at.source < 0 ? &dest.line
                                    : size_t(at.source) < dest.sources.size() ? &dest.sources[size_t(at.source)]
                                                                               : nullptr;
        if (!line || at.control < 0 || size_t(at.control) >= line->controls.size())
            return nullptr;
        return &line->controls[size_t(at.control)];
    }
    // Returns what was stored, or else a starting value worked out afresh without storing it.
    std::vector<LONG> ValuesLocked(UINT device, const MixerControlAddress& at, const MixerControlInfo& control) {
        auto found = _values.find(Key(device, at));
        if (found != _values.end())
            return found->second;
        // One entry per item and channel; a control without items counts as having one. A stereo
        // volume has 1 * 2 = 2 entries, and the four-way recording selection on one channel has 4
        // * 1 = 4.
        const size_t count = std::max<size_t>(1, control.items.size()) * control.channels;
        std::vector<LONG> initial(count, 0);
        // Volumes start half way: (0 + 65535) / 2 = 32767 in each channel. Other controls without
        // items start at 0, so a mute starts off.
        if (control.type == MIXERCONTROL_CONTROLTYPE_VOLUME)
            std::fill(initial.begin(), initial.end(), (control.minimum + control.maximum) / 2);
        // A selection starts with its first item chosen; the typical card's reads 1, 0, 0, 0,
        // which is "CD Audio".
        if (!control.items.empty())
            initial[0] = 1;
        return initial;
    }

    std::mutex _lock;
    // Holds values that were written or set; an address missing here still has its starting value.
    std::map<KeyType, std::vector<LONG>> _values;
};

// The lines of a common card: playback sources with volume and mute, a recording selection (one of
// several) and recording sources with volume and a peak meter.
inline MixerDeviceInfo TypicalSoundCard(const std::string& name = "Simulated Sound Card") {
    auto volume = [](DWORD channels) {
        return MixerControlInfo{MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", 0, 65535, channels, {}};
    };
    const MixerControlInfo mute{MIXERCONTROL_CONTROLTYPE_MUTE, "Mute", 0, 1, 1, {}};
    const MixerControlInfo meter{MIXERCONTROL_CONTROLTYPE_PEAKMETER, "Peak", -32768, 32767, 2, {}};
    auto line = [](const char* n, DWORD type, std::vector<MixerControlInfo> controls) {
        return MixerLineInfo{n, type, 2, std::move(controls)};
    };
    MixerDeviceInfo card;
    card.product_name = name;
    MixerDestinationInfo play;
    play.line = line("Master Volume", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {volume(2), mute});
    play.sources = {line("Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, {volume(2), mute}),
                    line("CD Audio", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, {volume(2), mute}),
                    line("Line In", MIXERLINE_COMPONENTTYPE_SRC_LINE, {volume(2), mute}),
                    line("Microphone", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                         {volume(2), mute, {MIXERCONTROL_CONTROLTYPE_ONOFF, "Mic Monitor", 0, 1, 1, {}}})};
    MixerDestinationInfo rec;
    // The items stand in the same order as `rec.sources` below, so that item i names source i;
    // keep both in step when adding a line.
    rec.line = line("Recording Control", MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                    {{MIXERCONTROL_CONTROLTYPE_MUX, "Recording Source", 0, 1, 1,
                      {"CD Audio", "Line In", "Microphone", "Stereo Mix"}},
                     volume(2)});
    rec.sources = {line("CD Audio", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, {volume(2), meter}),
                   line("Line In", MIXERLINE_COMPONENTTYPE_SRC_LINE, {volume(2), meter}),
                   line("Microphone", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, {volume(2), meter}),
                   line("Stereo Mix", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, {volume(2), meter})};
    // The order fixes the destination numbers used in addresses: 0 for playback, 1 for recording.
    card.destinations = {play, rec};
    return card;
}

class SimulatedMixer {
public:
    explicit SimulatedMixer(std::vector<MixerDeviceInfo> devices = {TypicalSoundCard()})
        : _driver(std::make_shared<SimulatedMixerDriver>()) {
        // The devices are filled in before the driver is installed, so the program cannot see a
        // card without its lines.
        _driver->devices = std::move(devices);
        SetMixerDriver(_driver);
    }
    ~SimulatedMixer() { SetMixerDriver(nullptr); }
    // A copy would share the driver, and whichever object died first would uninstall it for the
    // other.
    SimulatedMixer(const SimulatedMixer&) = delete;
    SimulatedMixer& operator=(const SimulatedMixer&) = delete;
    SimulatedMixerDriver& Driver() { return *_driver; }

private:
    std::shared_ptr<SimulatedMixerDriver> _driver;
};

// A sine of `frequency` Hz at `amplitude` (0 to 1 of full scale) in every channel.
class SimulatedToneInput {
public:
    explicit SimulatedToneInput(double frequency = 440.0, double amplitude = 0.5)
        : _shared(std::make_shared<Shared>()) {
        _shared->frequency = frequency;
        _shared->amplitude = amplitude;
        // The opener captures this local pointer by value rather than `this`, so it and the inputs
        // it opens keep the settings alive on their own.
        std::shared_ptr<Shared> shared = _shared;
        SoundInput::SetOpener([shared](const WAVEFORMATEX& format) -> std::unique_ptr<SoundInput> {
            // Read writes int16_t samples, so other sample sizes are refused, and a refused
            // request is not counted as opened.
            if (format.wBitsPerSample != 16)
                return nullptr;
            std::lock_guard lock(shared->mutex);
            ++shared->opened;
            return std::make_unique<Tone>(shared, format);
        });
    }
    ~SimulatedToneInput() { SoundInput::SetOpener({}); }
    SimulatedToneInput(const SimulatedToneInput&) = delete;
    SimulatedToneInput& operator=(const SimulatedToneInput&) = delete;

    int Opened() {
        std::lock_guard lock(_shared->mutex);
        return _shared->opened;
    }

private:
    // `mutex` guards `opened`. The frequency and amplitude are set before the opener is installed
    // and stay fixed afterwards, so Read uses them without locking.
    struct Shared {
        std::mutex mutex;
        double frequency = 440;
        double amplitude = 0.5;
        int opened = 0;
    };
    class Tone final : public SoundInput {
    public:
        Tone(std::shared_ptr<Shared> shared, const WAVEFORMATEX& format)
            : _shared(std::move(shared)), _format(format), _start_ms(Clock::TickMs64()) {}
        bool Read(BYTE* data, size_t bytes) override {
            // Whole frames only: with 16-bit stereo, where a block is 4 bytes, 17640 bytes make
            // 4410 frames.
            const size_t frames = bytes / _format.nBlockAlign;
            auto* out = reinterpret_cast<int16_t*>(data);
            // `_frame` runs on from one call to the next, so the sine has no break in phase
            // between buffers.
            for (size_t f = 0; f < frames; ++f, ++_frame) {
                const double t = double(_frame) / _format.nSamplesPerSec;
                // At amplitude 0.5 the samples swing to about 16384 either way. An amplitude above
                // 1 would not fit in int16_t.
                const auto v = int16_t(std::lround(32767.0 * _shared->amplitude *
                                                   std::sin(2 * std::numbers::pi * _shared->frequency * t)));
                for (int c = 0; c < _format.nChannels; ++c) *out++ = v;
            }
            // A card delivers a buffer when it is full.
            const uint64_t due_ms = _start_ms + _frame * 1000 / _format.nSamplesPerSec;
            // The due time comes from all frames since the start, so rounding does not add up: at
            // 44100 Hz, 4410 frames are due 100 ms after the start and 8820 at 200 ms. A caller
            // that falls behind gets its data without a wait until it has caught up.
            const uint64_t now = Clock::TickMs64();
            if (due_ms > now)
                Clock::SleepMs(uint32_t(due_ms - now));
            return true;
        }
        // The start time and the frame count are reset together; with the old count and a new
        // start, the next Read would sleep for the whole time already recorded.
        void Restart() override {
            _start_ms = Clock::TickMs64();
            _frame = 0;
        }
        std::string Name() const override { return "Simulated Input"; }

    private:
        std::shared_ptr<Shared> _shared;
        WAVEFORMATEX _format;
        uint64_t _start_ms;
        uint64_t _frame = 0;
    };
    std::shared_ptr<Shared> _shared;
};

}  // namespace fw::test

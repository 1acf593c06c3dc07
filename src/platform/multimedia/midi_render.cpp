/*
 * Turns timed events into blocks of PCM without a sound card. Open builds a private synthesiser
 * with the sound font in force and has to succeed before Render, which steps through the frames,
 * sends each event at the frame its time rounds to and hands every block to a sink. PartEvents
 * cuts a stretch out of a sequence for Render, and WaveHeader gives the WAV header for a number of
 * frames.
 */
#include "platform/multimedia/midi_render.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fw::midi {
namespace {

constexpr size_t kBlockFrames = 1024;

void Send(fluid_synth_t* synth, const Event& e) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth, channel, e.data1);
            break;
        case 0x90:
            // A note-on with velocity 0 is a note-off in MIDI.
            if (e.data2 == 0)
                fluid_synth_noteoff(synth, channel, e.data1);
            else
                fluid_synth_noteon(synth, channel, e.data1, e.data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth, channel, e.data1, e.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth, channel, e.data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth, channel, e.data1 | (e.data2 << 7));
            break;
        default:
            break;
    }
}

}  // namespace

struct OfflineRenderer::Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // The synthesiser uses the settings for as long as it lives, so it goes first.
    ~Synth() {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

// Defined here, where Synth is complete, as the unique_ptr has to be able to delete it.
OfflineRenderer::OfflineRenderer() = default;
OfflineRenderer::~OfflineRenderer() = default;

std::vector<Event> PartEvents(const Sequence& sequence, double from_ms, double length_ms) {
    std::vector<Event> part;
    const double to_ms = from_ms + length_ms;
    for (const Event& e : sequence.events) {
        // Relies on events in time order. The part is half open: from 1000 ms for 500 ms, an event
        // at 1000 comes out at 0 and one at 1500 is left out.
        if (e.ms >= to_ms)
            break;
        if (e.ms >= from_ms) {
            part.push_back(e);
            part.back().ms = e.ms - from_ms;
            continue;
        }
        const int kind = e.status & 0xF0;
        if (kind == 0xB0 || kind == 0xC0 || kind == 0xE0) {
            part.push_back(e);
            part.back().ms = 0;
        }
    }
    return part;
}

namespace {

void PutLe32(uint8_t* p, uint64_t value) {
    // Sizes past 32 bits are held at the largest value instead of wrapping.
    const uint32_t v = uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu));
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

}  // namespace

std::array<uint8_t, 44> WaveHeader(uint64_t frames) {
    const uint64_t data_bytes = frames * 4;
    std::array<uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // 36 is the part of the 44-byte header after this field: one second, 44100 frames, has 176400
    // data bytes and 176436 here.
    PutLe32(h.data() + 4, data_bytes + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    PutLe32(h.data() + 16, 16);
    h[20] = 1;   // PCM
    h[22] = 2;   // channels
    PutLe32(h.data() + 24, kRenderRate);
    PutLe32(h.data() + 28, kRenderRate * 4);
    h[32] = 4;   // block align
    h[34] = 16;  // bits
    std::memcpy(h.data() + 36, "data", 4);
    PutLe32(h.data() + 40, data_bytes);
    return h;
}

bool OfflineRenderer::Open(std::string* error, double gain, int polyphony) {
    // A second call keeps the synthesiser as first made, with its first gain and polyphony.
    if (_synth)
        return true;
    const std::string font = FindSoundFont();
    if (font.empty()) {
        if (error)
            *error = "no General MIDI sound font is installed";
        return false;
    }
    auto made = std::make_unique<Synth>();
    made->settings = new_fluid_settings();
    if (made->settings) {
        fluid_settings_setnum(made->settings, "synth.sample-rate", kRenderRate);
        fluid_settings_setnum(made->settings, "synth.gain", gain);
        fluid_settings_setint(made->settings, "synth.threadsafe-api", 0);
        fluid_settings_setint(made->settings, "synth.polyphony", polyphony);
        made->synth = new_fluid_synth(made->settings);
    }
    if (!made->synth || fluid_synth_sfload(made->synth, font.c_str(), 1) == FLUID_FAILED) {
        if (error)
            *error = "the sound font " + font + " does not load";
        return false;
    }
    _synth = std::move(made);
    return true;
}

bool OfflineRenderer::Render(const std::vector<Event>& events, uint64_t frames, const Sink& sink) {
    if (!_synth)
        return false;
    fluid_synth_t* synth = _synth->synth;
    // Clears programs, controllers and sounding notes, so a render does not depend on the one
    // before.
    fluid_synth_system_reset(synth);
    std::vector<int16_t> block(kBlockFrames * 2);
    size_t next = 0;
    for (uint64_t done = 0; done < frames;) {
        // Events up to the block's start sound from it; a block ends at the next event.
        while (next < events.size() && uint64_t(std::llround(events[next].ms * kRenderRate / 1000)) <= done)
            Send(synth, events[next++]);
        uint64_t count = std::min<uint64_t>(kBlockFrames, frames - done);
        if (next < events.size()) {
            const uint64_t at = uint64_t(std::llround(events[next].ms * kRenderRate / 1000));
            // The loop above has sent everything due up to `done`, so `at` lies past it and the
            // difference cannot wrap. At frame 21504 with the next event at 500 ms, frame 22050,
            // the block is 546 frames.
            count = std::max<uint64_t>(1, std::min(count, at - done));
        }
        fluid_synth_write_s16(synth, int(count), block.data(), 0, 2, block.data(), 1, 2);
        if (!sink(block.data(), size_t(count)))
            return false;
        done += count;
    }
    return true;
}

}  // namespace fw::midi

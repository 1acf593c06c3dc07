/*
 * Reads Standard MIDI Files into timed events and plays them through one shared software
 * synthesiser. ParseSequence unwraps the file, gathers the tracks' raw events and turns ticks into
 * milliseconds. A Player hands its State to the single Engine, whose thread renders 10 ms blocks,
 * sends the events that fall in them, writes the sound to the output and feeds a converted copy to
 * open loopback inputs. The engine's lock guards the synthesiser, the states and the loopback
 * queues; methods named Locked expect it to be held. One Player can play at a time.
 */
#include "platform/multimedia/midi_synth.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/multimedia/sound_input.h"
#include "platform/multimedia/sound_output.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"

namespace fw::midi {
namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 441;  // 10 ms
constexpr double kMsPerFrame = 1000.0 / kRate;
// What a loopback keeps for a reader that does not read, as a card's capture buffer would.
constexpr uint64_t kLoopbackKeepMs = 2000;
// How long a reader waits for sound before the input counts as failed.
constexpr uint32_t kLoopbackWaitMs = 5000;

// The system's General MIDI sound fonts, first the one its packages make the default.
constexpr const char* kSystemSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/soundfonts/default.sf2",
};

bool IsFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a font file counts, while a directory does not.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SystemSoundFont() {
    for (const char* path : kSystemSoundFonts)
        if (IsFile(path))
            return path;
    return {};
}

// ---- Reading the file ----------------------------------------------------------------------------

uint32_t Be32(const BYTE* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// RIFF sizes have the low byte first; the chunks of a MIDI file have the high byte first, which is
// what Be32 is for.
uint32_t Le32(const BYTE* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// An event still timed in ticks. Status 0 can mark a tempo because a channel message has a status
// of 0x80 or more.
struct RawEvent {
    uint64_t tick;
    int order;  // file order, for events of one tick
    BYTE status, data1, data2;
    uint32_t tempo;  // microseconds per quarter note, for a tempo event (status 0)
};

// The "data" chunk of a RIFF "RMID" file, or the bytes themselves.
bool Unwrap(const std::vector<BYTE>& bytes, const BYTE** data, size_t* size, std::string* error) {
    *data = bytes.data();
    *size = bytes.size();
    // Anything that is not RIFF passes through unchanged, and ParseSequence judges it by its own
    // header.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return true;
    if (std::memcmp(bytes.data() + 8, "RMID", 4) != 0) {
        *error = "The file is a RIFF file but not a MIDI file.";
        return false;
    }
    // The size field leaves out the 8 bytes before its end, hence the 8 added. A size larger than
    // the file is cut to what is there.
    const size_t end = std::min<size_t>(bytes.size(), size_t(Le32(bytes.data() + 4)) + 8);
    for (size_t at = 12; at + 8 <= end;) {
        const size_t length = Le32(bytes.data() + at + 4);
        // Compared by subtraction, which cannot wrap, as the loop has made sure that 8 bytes
        // remain.
        if (length > end - at - 8) {
            *error = "The file's RIFF chunks run past its end.";
            return false;
        }
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            *data = bytes.data() + at + 8;
            *size = length;
            return true;
        }
        // RIFF chunks are padded to an even length: one of 5 bytes takes 14 with its header.
        at += 8 + length + (length & 1);
    }
    *error = "The RIFF MIDI file holds no MIDI data.";
    return false;
}

// Reads a variable-length number, seven bits a byte with the high bit set on all but the last:
// 0x81 0x48 is 1 * 128 + 72 = 200. Four bytes are the limit, and `p` has moved on even when the
// result is false.
bool ReadNumber(const BYTE*& p, const BYTE* end, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end)
            return false;
        const BYTE b = *p++;
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// One track's events; a track cut short keeps what came before the cut. Its end tick goes to `end`.
void ReadTrack(const BYTE* p, const BYTE* end, int track, std::vector<RawEvent>* out, uint64_t* end_tick) {
    uint64_t tick = 0;
    BYTE running = 0;
    // The track number sits above 24 bits of event number, so at one tick the events of track 0 go
    // before those of track 1, and each track keeps its file order.
    int order = track << 24;
    while (p < end) {
        uint32_t delta = 0;
        if (!ReadNumber(p, end, &delta) || p >= end)
            break;
        tick += delta;
        // A byte without the high bit is already data: the message reuses the last channel status,
        // and `p` stays on that byte. Without a status to reuse the track cannot be followed
        // further.
        BYTE status = *p;
        if (status & 0x80)
            ++p;
        else if (running)
            status = running;
        else
            break;
        if (status == 0xFF) {
            if (p >= end)
                break;
            const BYTE type = *p++;
            uint32_t length = 0;
            if (!ReadNumber(p, end, &length) || length > size_t(end - p))
                break;
            // The tempo is the one meta event kept, as 24 bits with the high byte first: 07 A1 20
            // is 500000 microseconds a quarter note.
            if (type == 0x51 && length == 3)
                out->push_back({tick, order++, 0, 0, 0, uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]});
            p += length;
            // The end-of-track event stops the reading after its delta time was added, so silence
            // behind the last note counts in the track's length.
            if (type == 0x2F)
                break;
            continue;
        }
        // System exclusive data is skipped by its length and not played. It also ends running
        // status, so the next message has to bring its own.
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            if (!ReadNumber(p, end, &length) || length > size_t(end - p))
                break;
            p += length;
            running = 0;
            continue;
        }
        if (status >= 0xF0)
            break;
        running = status;
        // The mask matches 0xC0 and 0xD0, program change and channel pressure, which carry one
        // data byte; the other channel messages carry two.
        const int count = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (end - p < count)
            break;
        const BYTE d1 = p[0] & 0x7F;
        const BYTE d2 = count == 2 ? (p[1] & 0x7F) : 0;
        p += count;
        out->push_back({tick, order++, status, d1, d2, 0});
    }
    *end_tick = std::max(*end_tick, tick);
}

// ---- The synthesiser --------------------------------------------------------------------------------

// A loopback reader's queue: the synthesiser's sound converted to its format, in chunks stamped with
// the clock time at which the output plays them.
struct Loop {
    WAVEFORMATEX format{};
    // 2 for a reader at 22050 Hz, so each output frame moves two source frames on.
    double step = 1;      // source frames per output frame
    double phase = 0;     // position in the source frames held in `tail`
    std::vector<float> tail;  // unconverted source frames (stereo)
    struct Chunk {
        uint64_t due_ms;
        std::vector<int16_t> samples;
        // Samples of this chunk already read, so a reader may stop in the middle of one.
        size_t taken = 0;
    };
    std::deque<Chunk> chunks;
    // Counts single samples, not frames, over all chunks. It has to change with each chunk added,
    // read or dropped, as Read waits on it.
    size_t queued = 0;  // samples not yet taken
};

class Engine {
public:
    std::mutex lock;
    // Signalled after each block fed to the loopbacks and whenever a play ends, is paused or is
    // cut off.
    std::condition_variable changed;
    std::string sound_font_override;
    uint64_t generation = 1;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string loaded_font;
    // The state the thread advances, or null. It is shared, so it outlives a Player destroyed
    // while the thread still refers to it.
    std::shared_ptr<Player::State> playing;
    std::shared_ptr<Player::State> owner;  // whose settings the synthesiser holds
    std::vector<std::shared_ptr<Loop>> loops;
    double volume = 1.0;
    bool thread_running = false;
    std::thread thread;

    bool LoadLocked(std::string* error);
    void UnloadLocked();
    void EnsureThreadLocked();
    void Run();
    void Send(const Event& e);
    void ChaseLocked(Player::State& state, double position);
    void RenderLocked(int16_t* out, int frames);
    void AdvanceLocked(Player::State& state, int16_t* out, int frames);
    void FeedLoopsLocked(const int16_t* block, int frames, uint64_t due_ms);
};

Engine& TheEngine() {
    // Never destroyed: the synthesiser's thread may still be ending when the process exits.
    static Engine* engine = new Engine;
    return *engine;
}

}  // namespace

// What the engine needs to play a sequence, guarded by the engine's lock. Times are in
// milliseconds, and `next` is the index of the first event not yet sent.
struct Player::State {
    std::shared_ptr<const Sequence> sequence;
    double position = 0;
    double to = 0;
    size_t next = 0;
    bool playing = false;
    std::function<void()> on_end;
};

namespace {

// Whether `font` names a sound font file; the reason in `error` when not.
bool SoundFontIsThere(const std::string& font, std::string* error) {
    if (font.empty()) {
        if (error)
            *error = "No General MIDI sound font was found: install one, or name one in the \"Sound font\" preference.";
        return false;
    }
    if (!IsFile(font)) {
        if (error)
            *error = "The sound font " + font + " does not exist.";
        return false;
    }
    return true;
}

bool Engine::LoadLocked(std::string* error) {
    const std::string font = sound_font_override.empty() ? SystemSoundFont() : sound_font_override;
    // The same font stays loaded, which keeps the synthesiser's state for a play that goes on
    // after a pause.
    if (synth && font == loaded_font)
        return true;
    UnloadLocked();
    if (!SoundFontIsThere(font, error))
        return false;
    // With no log function set, the library prints nothing; failures are reported through `error`.
    fluid_set_log_function(FLUID_PANIC, nullptr, nullptr);
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", kSynthGain);
    fluid_settings_setint(settings, "synth.polyphony", kSynthPolyphony);
    // The library's own locking is off because the engine's lock already covers each use of the
    // synthesiser.
    fluid_settings_setint(settings, "synth.threadsafe-api", 0);
    synth = settings ? new_fluid_synth(settings) : nullptr;
    if (!synth || fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
        UnloadLocked();
        if (error)
            *error = "The sound font " + font + " could not be loaded.";
        return false;
    }
    loaded_font = font;
    return true;
}

// The synthesiser is deleted before the settings it uses. Dropping the owner makes the next Play
// set programs and controllers anew, as they are lost with the synthesiser.
void Engine::UnloadLocked() {
    if (synth)
        delete_fluid_synth(synth);
    if (settings)
        delete_fluid_settings(settings);
    synth = nullptr;
    settings = nullptr;
    loaded_font.clear();
    owner.reset();
}

void Engine::EnsureThreadLocked() {
    if (thread_running)
        return;
    // Joining with the lock held cannot deadlock: Run clears thread_running under the lock and
    // does not take it again afterwards.
    if (thread.joinable())
        thread.join();  // a run that has ended
    thread_running = true;
    thread = std::thread([this] { Run(); });
}

void Engine::Send(const Event& e) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth, channel, e.data1);
            break;
        case 0x90:
            if (e.data2 == 0)
                fluid_synth_noteoff(synth, channel, e.data1);
            else
                fluid_synth_noteon(synth, channel, e.data1, e.data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth, channel, e.data1, e.data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth, channel, e.data1, e.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth, channel, e.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth, channel, e.data1);
            break;
        case 0xE0:
            // The bend has 14 bits, the low seven first: data 0 and 64 give 8192, the centre.
            fluid_synth_pitch_bend(synth, channel, int(e.data2) << 7 | e.data1);
            break;
        default:
            break;
    }
}

// Puts the synthesiser in the state the sequence has at `position`: its programs, controllers and
// bends, without the notes.
void Engine::ChaseLocked(Player::State& state, double position) {
    const std::vector<Event>& events = state.sequence->events;
    // Events exactly at `position` are left for playing: this loop stops before them, and the
    // search below makes the first of them `next`. Without a synthesiser just the place is set.
    if (synth) {
        fluid_synth_system_reset(synth);
        for (const Event& e : events) {
            if (e.ms >= position)
                break;
            const int kind = e.status & 0xF0;
            if (kind == 0xB0 || kind == 0xC0 || kind == 0xE0)
                Send(e);
        }
    }
    state.position = position;
    state.next = size_t(std::lower_bound(events.begin(), events.end(), position,
                                         [](const Event& e, double ms) { return e.ms < ms; }) -
                        events.begin());
}

void Engine::RenderLocked(int16_t* out, int frames) {
    // Callers may ask for 0 frames, as when two events fall on the same frame.
    if (frames <= 0)
        return;
    if (synth)
        fluid_synth_write_s16(synth, frames, out, 0, 2, out, 1, 2);
    else
        std::fill(out, out + 2 * frames, int16_t(0));
}

// Renders `frames` of the playing sequence, sending each event at its frame.
void Engine::AdvanceLocked(Player::State& state, int16_t* out, int frames) {
    const std::vector<Event>& events = state.sequence->events;
    // An event at or after this end is not sent, even when it falls in the current block.
    const double end = std::min(state.to, state.sequence->length_ms);
    int done = 0;
    while (done < frames) {
        const double block_end = state.position + (frames - done) * kMsPerFrame;
        if (state.next < events.size() && events[state.next].ms < std::min(block_end, end)) {
            // Sound up to the event is rendered first, so that it takes effect at its own frame.
            // An event 2.5 ms ahead is 110.25 frames away, so 110 are rendered before it is sent.
            const int f = std::clamp(int(std::lround((events[state.next].ms - state.position) / kMsPerFrame)), 0,
                                     frames - done);
            RenderLocked(out + 2 * done, f);
            done += f;
            // Rounding may leave the frames short of the event's time; the larger value keeps the
            // position from falling behind an event already sent.
            state.position = std::max(state.position + f * kMsPerFrame, events[state.next].ms);
            Send(events[state.next++]);
            continue;
        }
        // The rest of the block is still rendered after the notes are released, so the buffer is
        // filled. With 5 ms left, 221 frames come before the release and up to 220 after. The end
        // callback is left to Run, as the lock is held here.
        if (block_end >= end) {
            const int f = std::clamp(int(std::ceil((end - state.position) / kMsPerFrame)), 0, frames - done);
            RenderLocked(out + 2 * done, f);
            done += f;
            state.position = end;
            state.playing = false;
            if (synth)
                fluid_synth_all_notes_off(synth, -1);
            RenderLocked(out + 2 * done, frames - done);
            done = frames;
            break;
        }
        RenderLocked(out + 2 * done, frames - done);
        state.position = block_end;
        done = frames;
    }
}

void Engine::FeedLoopsLocked(const int16_t* block, int frames, uint64_t due_ms) {
    const uint64_t now = Clock::TickMs64();
    for (const std::shared_ptr<Loop>& loop : loops) {
        for (int i = 0; i < frames; ++i) {
            loop->tail.push_back(block[2 * i] / 32768.0f);
            loop->tail.push_back(block[2 * i + 1] / 32768.0f);
        }
        Loop::Chunk chunk;
        chunk.due_ms = due_ms;
        const size_t available = loop->tail.size() / 2;
        const int channels = loop->format.nChannels;
        // Linear interpolation needs the frame after the current one, hence the + 1. For a reader
        // at 22050 Hz a first block of 441 frames gives 220 output frames, and the next, with one
        // frame carried over, 221.
        while (loop->phase + 1 < double(available)) {
            const size_t i = size_t(loop->phase);
            const float frac = float(loop->phase - double(i));
            const float l = loop->tail[2 * i] + (loop->tail[2 * i + 2] - loop->tail[2 * i]) * frac;
            const float r = loop->tail[2 * i + 1] + (loop->tail[2 * i + 3] - loop->tail[2 * i + 1]) * frac;
            auto sample = [](float v) { return int16_t(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L)); };
            if (channels == 1) {
                chunk.samples.push_back(sample((l + r) / 2));
            } else {
                chunk.samples.push_back(sample(l));
                chunk.samples.push_back(sample(r));
            }
            loop->phase += loop->step;
        }
        // At least the last frame stays in `tail` as the left neighbour for the next block, and
        // `phase` is moved back by what was removed, so the joins between blocks are smooth.
        const size_t used = std::min(size_t(loop->phase), available > 0 ? available - 1 : 0);
        loop->tail.erase(loop->tail.begin(), loop->tail.begin() + std::ptrdiff_t(2 * used));
        loop->phase -= double(used);
        loop->queued += chunk.samples.size();
        loop->chunks.push_back(std::move(chunk));
        // A reader that does not read loses the oldest sound, as a card's buffer overruns.
        while (!loop->chunks.empty() && loop->chunks.front().due_ms + kLoopbackKeepMs < now) {
            // Just the part not yet read is taken off, as Read has already subtracted the rest.
            loop->queued -= loop->chunks.front().samples.size() - loop->chunks.front().taken;
            loop->chunks.pop_front();
        }
    }
    changed.notify_all();
}

void Engine::Run() {
    // The output is opened before the lock is taken, so callers are not held up by it. Without a
    // sound card a silent output takes its place, and sequences still advance and end.
    const WAVEFORMATEX format = PcmWaveFormat(kRate, 16, 2);
    std::unique_ptr<SoundOutput> output = SoundOutput::Open(format);
    if (!output)
        output = SoundOutput::OpenSilent(format);
    std::vector<int16_t> block(2 * kBlockFrames);
    uint64_t written = 0;
    std::unique_lock guard(lock);
    int quiet_blocks = 0;
    for (;;) {
        if (playing || !loops.empty())
            quiet_blocks = 0;
        // The release of the last notes sounds out before the output closes.
        else if (++quiet_blocks > 50)
            break;
        std::function<void()> ended;
        if (playing) {
            AdvanceLocked(*playing, block.data(), kBlockFrames);
            if (!playing->playing) {
                // The callback is moved out and the play cleared while the lock is held; it runs
                // after the unlock, because it may call Player methods that take the same lock,
                // even to start another play.
                ended = std::move(playing->on_end);
                playing->on_end = nullptr;
                playing.reset();
            }
        } else {
            RenderLocked(block.data(), kBlockFrames);
        }
        // Applied before the loopbacks are fed, so a recording has the set volume too.
        if (volume < 1.0)
            for (int16_t& s : block)
                s = int16_t(std::lround(s * volume));
        // Frames written but not yet played tell when this block will be heard: 4410 frames ahead
        // make it due in 100 ms.
        const uint64_t played = output->PlayedFrames();
        const uint64_t ahead = written > played ? written - played : 0;
        FeedLoopsLocked(block.data(), kBlockFrames, Clock::TickMs64() + ahead * 1000 / kRate);
        if (ended)
            changed.notify_all();
        guard.unlock();
        if (ended)
            ended();
        if (!output->Write(reinterpret_cast<const BYTE*>(block.data()), block.size() * sizeof(int16_t))) {
            // The card went away: go on in silence, at the same pace.
            output = SoundOutput::OpenSilent(format);
            // The new output counts its played frames from its own start, so the written count
            // starts again with it.
            written = 0;
        } else {
            written += kBlockFrames;
        }
        guard.lock();
    }
    // Cleared under the same lock as the test that ended the loop, so a play or loopback added
    // afterwards finds the thread ended and starts a new one.
    thread_running = false;
    changed.notify_all();
}

// The reader's end of a Loop. While it is in the engine's list the thread keeps running, so
// destroying the reader is what lets an idle engine end.
class LoopbackInput final : public SoundInput {
public:
    explicit LoopbackInput(std::shared_ptr<Loop> loop) : _loop(std::move(loop)) {}
    ~LoopbackInput() override {
        Engine& engine = TheEngine();
        std::lock_guard guard(engine.lock);
        std::erase(engine.loops, _loop);
    }
    bool Read(BYTE* data, size_t bytes) override {
        Engine& engine = TheEngine();
        std::unique_lock guard(engine.lock);
        auto* out = reinterpret_cast<int16_t*>(data);
        size_t wanted = bytes / sizeof(int16_t);
        while (wanted > 0) {
            if (_loop->queued == 0) {
                // Waiting releases the lock, so the engine can add sound meanwhile. The time limit
                // starts again with each wait, and when it passes, `data` may already be filled in
                // part.
                if (!engine.changed.wait_until(guard, Clock::RealDeadline(kLoopbackWaitMs),
                                               [&] { return _loop->queued > 0; }))
                    return false;
                continue;
            }
            Loop::Chunk& chunk = _loop->chunks.front();
            const size_t n = std::min(wanted, chunk.samples.size() - chunk.taken);
            std::memcpy(out, chunk.samples.data() + chunk.taken, n * sizeof(int16_t));
            out += n;
            wanted -= n;
            chunk.taken += n;
            _loop->queued -= n;
            if (chunk.taken == chunk.samples.size())
                _loop->chunks.pop_front();
        }
        return true;
    }
    // Drops the sound the output has already played: reading goes on from what plays now.
    void Restart() override {
        Engine& engine = TheEngine();
        std::lock_guard guard(engine.lock);
        const uint64_t now = Clock::TickMs64();
        // Chunks go by their due time, so sound rendered ahead but not yet heard is kept.
        while (!_loop->chunks.empty() && _loop->chunks.front().due_ms < now) {
            _loop->queued -= _loop->chunks.front().samples.size() - _loop->chunks.front().taken;
            _loop->chunks.pop_front();
        }
    }
    std::string Name() const override { return "Software synthesiser"; }

private:
    std::shared_ptr<Loop> _loop;
};

}  // namespace

bool ParseSequence(const std::vector<BYTE>& bytes, Sequence* sequence, std::string* error) {
    std::string why;
    const BYTE* data = nullptr;
    size_t size = 0;
    auto fail = [&](const char* text) {
        if (error)
            *error = text;
        return false;
    };
    if (!Unwrap(bytes, &data, &size, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // 14 bytes are the 8 of the chunk's name and length and the 6 of the smallest header.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return fail("The file is not a Standard MIDI File.");
    const uint32_t header = Be32(data + 4);
    // A longer header is accepted, and the tracks are looked for after its stated length.
    if (header < 6 || header > size - 8)
        return fail("The MIDI file's header is damaged.");
    const int format = data[8] << 8 | data[9];
    const int tracks = data[10] << 8 | data[11];
    const int division = data[12] << 8 | data[13];
    if (format > 2 || division == 0)
        return fail("The MIDI file's header is damaged.");

    std::vector<RawEvent> raw;
    uint64_t end_tick = 0;
    int found = 0;
    for (size_t at = 8 + header; at + 8 <= size && found < tracks;) {
        // A length past the end is cut to the bytes there are, so a shortened last track still
        // gives its events. Chunks of other names are stepped over and not counted.
        const size_t length = std::min<size_t>(Be32(data + at + 4), size - at - 8);
        if (std::memcmp(data + at, "MTrk", 4) == 0)
            ReadTrack(data + at + 8, data + at + 8 + length, found++, &raw, &end_tick);
        at += 8 + length;
    }
    if (found == 0)
        return fail("The MIDI file holds no tracks.");
    // std::sort does not keep the order of equal elements, so `order` has to settle events of one
    // tick; otherwise a program change could land behind its note.
    std::sort(raw.begin(), raw.end(),
              [](const RawEvent& a, const RawEvent& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });

    // Ticks to milliseconds: by the tempo map for a division in ticks per quarter note, or by the
    // frames and ticks per frame of a time-code division.
    double ms_per_tick;
    const bool smpte = (division & 0x8000) != 0;
    if (smpte) {
        // The high byte holds the frame rate as a negative number: a division of 0xE728 is 25
        // frames of 40 ticks, so 1 ms a tick.
        int fps = -int(int8_t(division >> 8));
        if (fps == 29)
            fps = 30;  // 29.97 drop-frame counts 30 frames a second
        const int per_frame = division & 0xFF;
        if (fps <= 0 || per_frame == 0)
            return fail("The MIDI file's header is damaged.");
        ms_per_tick = 1000.0 / (double(fps) * per_frame);
    } else {
        ms_per_tick = 500.0 / division;  // 120 beats a minute until a tempo says otherwise
    }
    // The result is touched after the last check, so a file that is refused leaves the caller's
    // sequence as it was.
    sequence->events.clear();
    sequence->tracks = found;
    double ms = 0;
    uint64_t tick = 0;
    for (const RawEvent& e : raw) {
        // The time since the last event is counted at the old tempo before a new one takes over.
        // At 480 ticks a quarter note, a tempo of 600000 makes the ticks after it 1.25 ms long.
        ms += double(e.tick - tick) * ms_per_tick;
        tick = e.tick;
        if (e.status == 0) {
            if (!smpte && e.tempo > 0)
                ms_per_tick = e.tempo / 1000.0 / division;
            continue;
        }
        sequence->events.push_back({ms, e.status, e.data1, e.data2});
    }
    // end_tick is the largest tick any track reached, so it is not before the last event and the
    // difference cannot wrap.
    sequence->length_ms = ms + double(end_tick - tick) * ms_per_tick;
    return true;
}

std::string FindSoundFont() {
    {
        // The scope releases the lock before the system's fonts are looked up on disk.
        Engine& engine = TheEngine();
        std::lock_guard guard(engine.lock);
        if (!engine.sound_font_override.empty())
            return engine.sound_font_override;
    }
    return SystemSoundFont();
}

void SetSoundFont(const std::string& path) {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    if (path == engine.sound_font_override)
        return;
    engine.sound_font_override = path;
    // A play under way is cut off without its end callback; those in WaitUntilStopped are woken by
    // the signal below. The new font is loaded by the next Play or LoadSynth, and an empty path
    // goes back to the system's font.
    if (engine.playing) {
        engine.playing->playing = false;
        engine.playing->on_end = nullptr;
        engine.playing.reset();
    }
    engine.UnloadLocked();
    ++engine.generation;
    engine.changed.notify_all();
}

bool LoadSynth(std::string* error) {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    return engine.LoadLocked(error);
}

// Tests that the file exists, not that it loads; LoadSynth does that.
bool CheckSoundFont(std::string* error) { return SoundFontIsThere(FindSoundFont(), error); }

bool ReadSequenceFile(const std::string& path, Sequence* sequence, std::string* error) {
    std::vector<BYTE> bytes;
    FILE* f = OpenFileStreamForReading(path);
    if (!f) {
        if (error)
            *error = "The file " + path + " cannot be opened.";
        return false;
    }
    BYTE buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // Asked before fclose, as the stream is gone afterwards. fread returns 0 for an error as well
    // as for the file's end.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        if (error)
            *error = "The file " + path + " cannot be read.";
        return false;
    }
    return ParseSequence(bytes, sequence, error);
}

uint64_t SynthGeneration() {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    return engine.generation;
}

void SetSynthVolume(double volume) {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    engine.volume = std::clamp(volume, 0.0, 1.0);
}

double SynthVolume() {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    return engine.volume;
}

Player::Player(std::shared_ptr<const Sequence> sequence) : _state(std::make_shared<State>()) {
    _state->sequence = std::move(sequence);
}

Player::~Player() {
    // Pause takes the lock itself, so it runs before the guard below; the mutex cannot be locked
    // twice by one thread.
    Pause();
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    if (engine.owner == _state)
        engine.owner.reset();
}

bool Player::Play(double from, double to) {
    Engine& engine = TheEngine();
    std::unique_lock guard(engine.lock);
    // Another player's music is not interrupted: the caller gets false and has to stop that player
    // first.
    if (engine.playing && engine.playing != _state)
        return false;
    if (!engine.LoadLocked(nullptr))
        return false;
    // Going on within half a millisecond of the present place skips the reset, so a resumed play
    // keeps the synthesiser's settings. After another player's turn, a font change or a jump they
    // are rebuilt for `from`.
    if (engine.owner != _state || std::fabs(from - _state->position) > 0.5) {
        if (engine.playing == _state)
            fluid_synth_all_notes_off(engine.synth, -1);
        engine.ChaseLocked(*_state, from);
        engine.owner = _state;
    }
    _state->to = to;
    _state->playing = true;
    engine.playing = _state;
    engine.EnsureThreadLocked();
    return true;
}

void Player::Pause() {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    // A player that is not playing leaves the engine alone, so pausing it cannot silence another
    // one.
    if (engine.playing != _state)
        return;
    _state->playing = false;
    // A pause is not an end: the callback is dropped uncalled and has to be set again for the next
    // play. `owner` stays, which makes resuming cheap.
    _state->on_end = nullptr;
    engine.playing.reset();
    if (engine.synth)
        fluid_synth_all_notes_off(engine.synth, -1);
    engine.changed.notify_all();
}

void Player::Seek(double position) {
    // Seeking stops the play, and the caller starts it again. Pause locks for itself and so comes
    // before the guard.
    Pause();
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    position = std::clamp(position, 0.0, _state->sequence->length_ms);
    if (engine.owner == _state && engine.synth) {
        engine.ChaseLocked(*_state, position);
    } else {
        // The synthesiser takes this sequence's settings when it plays.
        _state->position = position;
    }
}

double Player::Position() const {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    return _state->position;
}

bool Player::IsPlaying() const {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    return _state->playing;
}

void Player::WaitUntilStopped() {
    Engine& engine = TheEngine();
    std::unique_lock guard(engine.lock);
    // Returns at once when nothing plays. The signal also comes for each block, so the condition
    // is what decides.
    engine.changed.wait(guard, [&] { return !_state->playing; });
}

void Player::SetOnEnd(std::function<void()> on_end) {
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    // Kept for one play, as the end clears it too. It is called on the engine's thread, without
    // the lock.
    _state->on_end = std::move(on_end);
}

std::unique_ptr<SoundInput> OpenLoopback(const WAVEFORMATEX& format, std::string* error) {
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16 || format.nChannels < 1 ||
        format.nChannels > 2 || format.nSamplesPerSec < 1000 || format.nSamplesPerSec > 192000 ||
        format.nBlockAlign != format.nChannels * 2) {
        if (error)
            *error = "The software synthesiser records 16-bit sound in one or two channels only.";
        return nullptr;
    }
    auto loop = std::make_shared<Loop>();
    loop->format = format;
    loop->step = double(kRate) / format.nSamplesPerSec;
    Engine& engine = TheEngine();
    std::lock_guard guard(engine.lock);
    engine.loops.push_back(loop);
    // The thread runs even when no sequence plays, so a reader gets silence instead of running
    // into its time limit.
    engine.EnsureThreadLocked();
    return std::make_unique<LoopbackInput>(std::move(loop));
}

}  // namespace fw::midi

/*
 * Encodes PCM frames to MPEG-1 layer II with TwoLAME and offers the three calls as named entries
 * of a module record. Init checks the frame header, prepares an encoder and files it under the
 * address of the caller's parameter block. Encode finds it again by that address and passes the
 * coded bytes to the callback kept at initialisation; Close removes and destroys it. The map of
 * encodings is shared by all threads under one mutex, which is not held while a frame is coded.
 */
#include <twolame.h>

#include <map>
#include <memory>
#include <mutex>

#include "common/codec/mpa_header.h"
#include "common/interfaces/layer2_library.h"
#include "components/layer2/layer2_module.h"

namespace fw::audrel {
namespace {

// One encoding, named by the parameter block of the caller that initialised it, so that any number
// of encoders share the library without sharing state.
struct Encoding {
    Encoding() = default;
    ~Encoding() {
        if (options != nullptr) twolame_close(&options);
    }
    // A copy would hold the same options pointer, and both destructors would close it.
    Encoding(const Encoding&) = delete;
    Encoding& operator=(const Encoding&) = delete;

    twolame_options* options = nullptr;
    WriteCallback write = nullptr;
    int channels = 2;
    int frame_bytes = 0;
    // The callback gets a pointer into this buffer, so the bytes last only until the next Encode
    // on the same block.
    uint8_t output[4 * 1440] = {};
};

struct Encodings {
    std::mutex lock;
    // The key is the block's address, not its contents, so Encode and Close need the very pointer
    // given to Init. Holding the encodings by pointer keeps their addresses fixed while other
    // entries come and go.
    std::map<const ParameterBlock*, std::unique_ptr<Encoding>> by_block;
};

Encodings& TheEncodings() {
    static Encodings encodings;
    return encodings;
}

TWOLAME_MPEG_mode ModeOf(uint32_t header) {
    switch (MpaGet(header, kMpaMode)) {
        case 0: return TWOLAME_STEREO;
        case 1: return TWOLAME_JOINT_STEREO;
        case 2: return TWOLAME_DUAL_CHANNEL;
        default: return TWOLAME_MONO;
    }
}

// Layer II only: the header must name layer II at an MPEG-1 rate with a bit rate of its table.
std::unique_ptr<Encoding> Open(WriteCallback write, uint32_t header, const ParameterBlock& block, int fast) {
    if (MpaGet(header, kMpaLayer) != 2 || MpaGet(header, kMpaId) != 1) return nullptr;
    const uint32_t rate = MpaSampleRate(header);
    const uint32_t bit_rate = MpaBitRate(header);
    if (rate == 0 || bit_rate == 0) return nullptr;
    const TWOLAME_MPEG_mode mode = ModeOf(header);
    // Dual channel and joint stereo count as two. The test below ties mono to the value 64: a mono
    // header without it is refused, and so is a two-channel header with it.
    const int channels = mode == TWOLAME_MONO ? 1 : 2;
    // The block's fifth byte says how many channels the caller stages.
    if ((block.bytes[4] == 64) != (channels == 1)) return nullptr;

    auto encoding = std::make_unique<Encoding>();
    encoding->options = twolame_init();
    if (encoding->options == nullptr) return nullptr;
    twolame_options* o = encoding->options;
    // The chain stops at the first setting refused, and twolame_init_params comes last because it
    // acts on the settings made before it. TwoLAME takes kilobits, so 192000 becomes 192. A
    // protection bit of 0 means that a checksum is present, hence the inversion. Only 44100 Hz
    // gives uneven frame lengths: 144 * 192000 / 44100 is about 626.9 bytes, against exactly 576
    // at 48000 Hz.
    const bool ok = twolame_set_num_channels(o, channels) == 0 && twolame_set_in_samplerate(o, int(rate)) == 0 &&
                    twolame_set_out_samplerate(o, int(rate)) == 0 && twolame_set_mode(o, mode) == 0 &&
                    twolame_set_bitrate(o, int(bit_rate / 1000)) == 0 &&
                    twolame_set_error_protection(o, MpaGet(header, kMpaProtection) == 0 ? 1 : 0) == 0 &&
                    twolame_set_padding(o, rate == 44100 ? TWOLAME_PAD_ALL : TWOLAME_PAD_NO) == 0 &&
                    // The fast setting trades the full psychoacoustic model for the simplest one.
                    twolame_set_psymodel(o, fast != 0 ? 0 : 3) == 0 && twolame_init_params(o) == 0;
    if (!ok) return nullptr;
    encoding->write = write;
    encoding->channels = channels;
    return encoding;
}

int Init(WriteCallback write, const uint32_t* header, const ParameterBlock* parameters, int32_t* samples_per_frame,
         int32_t fast) {
    if (write == nullptr || header == nullptr || parameters == nullptr || samples_per_frame == nullptr) return -1;
    auto encoding = Open(write, *header, *parameters, fast);
    if (encoding == nullptr) return -2;
    Encodings& all = TheEncodings();
    std::lock_guard<std::mutex> guard(all.lock);
    // A second Init on the same block destroys the encoding it replaces, so it must not overlap an
    // Encode on that block. When Open fails, the earlier encoding stays.
    all.by_block[parameters] = std::move(encoding);
    *samples_per_frame = kSamplesPerFrame;
    return 0;
}

int Encode(const EncodeSetup* setup, const PcmFrame* pcm, WorkArea* work) {
    if (setup == nullptr || pcm == nullptr || pcm->pcm == nullptr || work == nullptr) return -1;
    Encoding* encoding = nullptr;
    {
        Encodings& all = TheEncodings();
        std::lock_guard<std::mutex> guard(all.lock);
        const auto found = all.by_block.find(setup->parameters);
        if (found != all.by_block.end()) encoding = found->second.get();
    }
    // Each encoding is used by one thread at a time: its owner's.
    if (encoding == nullptr || pcm->channels != encoding->channels || pcm->samples != kSamplesPerFrame) return -2;
    const int written =
        encoding->channels == 2
            ? twolame_encode_buffer_interleaved(encoding->options, pcm->pcm, pcm->samples, encoding->output,
                                                int(sizeof encoding->output))
            : twolame_encode_buffer(encoding->options, pcm->pcm, nullptr, pcm->samples, encoding->output,
                                    int(sizeof encoding->output));
    if (written < 0) return -3;
    // Zero bytes is no error: the encoder may take samples before it has a frame to give, and then
    // the callback is not called.
    if (written > 0) {
        const int32_t length = written;
        encoding->write(encoding->output, &length);
    }
    return 0;
}

int Close(const ParameterBlock* parameters) {
    Encodings& all = TheEncodings();
    std::lock_guard<std::mutex> guard(all.lock);
    return all.by_block.erase(parameters) == 1 ? 0 : -1;
}

template <class F>
FARPROC Entry(F function) {
    return reinterpret_cast<FARPROC>(function);
}

// The casts to the interface's function types make a changed signature fail to compile, since
// FARPROC itself carries no type.
const NamedEntry kEntries[] = {
    {"audrel_init", Entry(static_cast<InitFunction>(&Init))},
    {"audrel_encode", Entry(static_cast<EncodeFunction>(&Encode))},
    {"audrel_close", Entry(static_cast<CloseFunction>(&Close))},
};
const ModuleRecord kLibrary{kLibraryFile, {}, kEntries};
const ModuleRecord kCompanion{kCompanionFile, {}, {}};

}  // namespace

const ModuleRecord& LibraryModule() { return kLibrary; }
const ModuleRecord& CompanionModule() { return kCompanion; }

}  // namespace fw::audrel

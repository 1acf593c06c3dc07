// `decode IN.mp3 OUT.wav`: MPEG audio of layers I-III to 16-bit stereo WAV, through the decoding core.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "filters/mpeg/mpeg_audio_core.h"
#include "probe/probe_command.h"

namespace fw::probe {

namespace {

// Where the sound starts, past any ID3v2 tags.
size_t SkipId3v2(const std::vector<uint8_t>& stream) {
    // Tags may follow one another, so the loop skips them until something else starts.
    size_t at = 0;
    // The clamp below keeps the offset within the stream, so this subtraction cannot wrap. A size
    // byte with its top bit set means this is no tag.
    while (stream.size() - at >= 10 && std::memcmp(stream.data() + at, "ID3", 3) == 0 &&
           ((stream[at + 6] | stream[at + 7] | stream[at + 8] | stream[at + 9]) & 0x80) == 0) {
        // Seven bits from each byte: 0, 0, 2, 1 gives 2 * 128 + 1 = 257, so without a footer the
        // next look is 267 bytes on.
        const size_t size = size_t(stream[at + 6]) << 21 | size_t(stream[at + 7]) << 14 | size_t(stream[at + 8]) << 7 |
                            stream[at + 9];
        const size_t footer = (stream[at + 5] & 0x10) != 0 ? 10 : 0;
        at = std::min(stream.size(), at + 10 + size + footer);
    }
    return at;
}

// Slices go in until the stream is used up, then empty calls draw out what the core still holds. A
// result of 0 is a frame, a negative one a failure, and a positive one means no frame this time.
void DecodeMpegAudio(const std::string& in, const std::string& out) {
    const std::vector<uint8_t> stream = ReadWhole(in);
    mpeg::MpegAudioDecodingCore core;
    WaveOutput output(out);
    std::vector<uint8_t> stereo;
    std::vector<uint8_t> frame(mpeg::MpegAudioDecodingCore::kMinOutputBytes);
    constexpr size_t kSlice = 4096;
    size_t at = SkipId3v2(stream);
    int decoded = 0;
    for (;;) {
        const size_t n = std::min(kSlice, stream.size() - at);
        size_t written = 0;
        const int result = core.Decode(n ? stream.data() + at : nullptr, n, frame.data(), frame.size(), &written);
        at += n;
        if (result < 0) throw ProbeError("the audio decoder failed");
        if (result == 0) {
            ++decoded;
            if (core.OutputChannels() == 1) {
                // Always stereo: a single channel goes to both sides.
                stereo.resize(2 * written);
                // One 16-bit sample a step: bytes 2 and 3 of the frame go to 4 and 5 for the left
                // side and to 6 and 7 for the right.
                for (size_t i = 0; i + 1 < written; i += 2) {
                    stereo[2 * i] = stereo[2 * i + 2] = frame[i];
                    stereo[2 * i + 1] = stereo[2 * i + 3] = frame[i + 1];
                }
                output.Write(stereo.data(), stereo.size());
            } else {
                output.Write(frame.data(), written);
            }
        } else if (at >= stream.size()) {
            // Only a call without a frame can end the loop, so frames that come after the last
            // slice are still written.
            break;
        }
    }
    // Must come before the header is read below, which describes a stream only once a frame has
    // been decoded.
    if (decoded == 0) throw ProbeError("no frame could be decoded: not an MPEG audio stream");

    output.Finish(static_cast<uint32_t>(core.Header().SampleRate()));
}

const DecodeFormat kMpegAudio{{".mpa", ".mp1", ".mp2", ".mp3"}, &DecodeMpegAudio};

}  // namespace
}  // namespace fw::probe

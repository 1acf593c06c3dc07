// `decode IN.ac3 OUT.wav`: an AC-3 stream, in either word order, to 16-bit stereo WAV through the
// decoder filter's stream transform.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "common/codec/data_parser.h"
#include "filters/ac3/ac3_decoder_filter.h"
#include "platform/object/connection.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

constexpr LONG kChunk = 4096;

// Only the tag differs between the decoder's input and output formats; the other fields stay those
// of 16-bit stereo PCM.
WAVEFORMATEX Wave(WORD tag, DWORD rate) {
    WAVEFORMATEX wave = PcmWaveFormat(rate, 16, 2);
    wave.wFormatTag = tag;
    return wave;
}

// The outer loop runs once for each stretch of constant sample rate, the inner one feeds that
// stretch to the decoder in chunks.
void DecodeAc3(const std::string& in, const std::string& out) {
    const std::vector<uint8_t> stream = ReadWhole(in);

    ComPtr<tlvnSeqCD::IStreamTrans> decoder;
    if (FAILED(ac3::CreateAc3DecoderFilter(nullptr, tlvnSeqCD::IStreamTrans::kIid, decoder.ReleaseAndGetVoidAddress()))) {
        throw ProbeError("cannot create the AC-3 decoder");
    }
    tlvnDataParser::CAC3Parser parser;
    // Init needs a rate before any data is decoded, so the first frame's header is parsed
    // separately.
    if (FAILED(parser.ParseFormat(stream.data(), stream.size()))) throw ProbeError("no AC-3 frame found");
    const DWORD first_rate = parser.format.nSamplesPerSec;

    WaveOutput wave(out);
    std::vector<uint8_t> buffer(8 * 6144);
    // Process moves this forward by pointer; the loop never does. It is kept outside both loops so
    // that a restart goes on where the last stretch stopped.
    LONG position = 0;
    DWORD rate = first_rate;
    for (;;) {
        const WAVEFORMATEX input = Wave(0x0092, rate), output = Wave(1, rate);
        if (FAILED(decoder->Init(&input, sizeof input, &output, sizeof output, 0))) {
            throw ProbeError("the AC-3 decoder refused the stream");
        }
        HRESULT hr = S_OK;
        for (;;) {
            // Signed on purpose: nothing left gives 0, which means the end. If each chunk is taken
            // whole, 10000 bytes go in as 4096, 4096 and 1808.
            LONG length = std::min<LONG>(kChunk, LONG(stream.size()) - position);
            const bool end = length <= 0;
            LONG written = 0;
            // With the input used up, null pointers ask only for output still held back.
            hr = end ? decoder->Process(nullptr, nullptr, nullptr, buffer.data(), &written, LONG(buffer.size()), nullptr)
                     : decoder->Process(stream.data(), &position, &length, buffer.data(), &written,
                                        LONG(buffer.size()), nullptr);
            wave.Write(buffer.data(), size_t(written));
            if (FAILED(hr)) throw ProbeError("decoding failed");
            // At the end, the loop goes on while the decoder reports more output ready; before it,
            // only a pending format end leaves the loop.
            if (hr == S_STREAM_END_PENDING || (end && hr != S_STREAM_OUTPUT_READY)) break;
        }
        if (hr != S_STREAM_END_PENDING) break;
        // The rate changed: start again at the new one.
        decoder->Close();
        // No further frame after the change is not an error: what was decoded so far is kept.
        if (FAILED(parser.ParseFormat(stream.data() + position, stream.size() - size_t(position)))) break;
        rate = parser.format.nSamplesPerSec;
    }
    decoder->Close();
    if (wave.Bytes() == 0) throw ProbeError("no AC-3 frame could be decoded");
    wave.Finish(first_rate);
}

const DecodeFormat kAc3{{".ac3"}, &DecodeAc3};

}  // namespace
}  // namespace fw::probe

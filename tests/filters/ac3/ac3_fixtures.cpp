/*
 * Supplies the decoder tests with streams, reference samples and a way to compare them. ffmpeg
 * encodes a stream into a folder of the test home and later decodes that same file by name, so a
 * stream has to be made before its reference can be asked for. The decoder under test instead
 * works on the bytes in memory, through its stream transform, and its frame and error counts are
 * collected with the samples. Frame boundaries come from the parser alone, independent of
 * decoding.
 */
#include "ac3_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "common/codec/data_parser.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/ac3_decoder_filter.h"
#include "platform/object/connection.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::ac3::test {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

namespace {
std::filesystem::path Folder() {
    // The folder is made on the first call and then shared, so files written by one helper are
    // found by the next.
    static const std::filesystem::path folder = fw::test::ProcessHome().MakeFolder("ac3");
    return folder;
}
}  // namespace

std::vector<uint8_t> MakeAc3(const std::string& name, const std::vector<std::string>& input_args,
                             const std::string& bitrate) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    // The caller's inputs and filters go before the codec options, which ffmpeg applies to the
    // output file that ends the command.
    argv.insert(argv.end(), input_args.begin(), input_args.end());
    for (const char* word : {"-c:a", "ac3", "-b:a"}) argv.push_back(word);
    argv.push_back(bitrate);
    argv.push_back((Folder() / name).string());
    const auto result = fw::test::RunTool(argv);
    EXPECT_TRUE(result.ok()) << result.output;
    return ReadFile(Folder() / name);
}

std::vector<int16_t> DecodeWithFfmpeg(const std::string& name, int channels) {
    const auto raw = Folder() / (name + ".raw");
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", (Folder() / name).string(), "-f", "s16le"};
    if (channels != 0) {
        argv.push_back("-ac");
        argv.push_back(std::to_string(channels));
    }
    argv.push_back(raw.string());
    const auto result = fw::test::RunTool(argv);
    EXPECT_TRUE(result.ok()) << result.output;
    const auto bytes = ReadFile(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    // The s16le output has the low byte first. Joining the bytes by hand gives the same values on
    // a host of either byte order.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

Decoded DecodeStream(const std::vector<uint8_t>& stream) {
    Decoded decoded;
    ComPtr<tlvnSeqCD::IStreamTrans> decoder;
    EXPECT_EQ(CreateAc3DecoderFilter(nullptr, tlvnSeqCD::IStreamTrans::kIid, decoder.ReleaseAndGetVoidAddress()), S_OK);
    tlvnDataParser::CAC3Parser parser;
    // A stream with no recognisable format yields an empty result, not a failure here; the
    // caller's checks on the samples have to catch it.
    if (FAILED(parser.ParseFormat(stream.data(), stream.size()))) return decoded;
    // Init refuses an output rate that differs from the input's, so both formats take the rate
    // found in the stream.
    const DWORD rate = parser.format.nSamplesPerSec;
    WAVEFORMATEX in{0x0092, 2, rate, rate * 4, 4, 16, 0};
    WAVEFORMATEX out{1, 2, rate, rate * 4, 4, 16, 0};
    EXPECT_EQ(decoder->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    std::vector<uint8_t> buffer(6144);
    LONG position = 0, length = LONG(stream.size());
    // Process moves the position and length itself, and the buffer holds one frame, so each turn
    // yields at most 6144 bytes. Having used up the input does not end the loop; the next call,
    // with nothing left to read, does.
    for (;;) {
        LONG written = 0;
        const HRESULT hr = decoder->Process(stream.data(), &position, &length, buffer.data(), &written,
                                            LONG(buffer.size()), nullptr);
        for (LONG i = 0; i + 1 < written; i += 2) decoded.samples.push_back(int16_t(buffer[i] | buffer[i + 1] << 8));
        if (hr != S_STREAM_OUTPUT_READY && hr != S_STREAM_OUTPUT_READY_INPUT_DONE) break;
    }
    // The end of the input: what the decoder still holds comes out.
    for (;;) {
        LONG written = 0;
        // Null input asks for what is held back, such as the matrix encoder's look-ahead. Without
        // this a 5.1 stream would come out short.
        const HRESULT hr = decoder->Process(nullptr, nullptr, nullptr, buffer.data(), &written, LONG(buffer.size()), nullptr);
        for (LONG i = 0; i + 1 < written; i += 2) decoded.samples.push_back(int16_t(buffer[i] | buffer[i + 1] << 8));
        if (hr != S_STREAM_OUTPUT_READY) break;
    }
    LONG value = 0;
    decoder->GetParam(1309, &value);
    decoded.frames = uint32_t(value);
    decoder->GetParam(1308, &value);
    decoded.errors = uint32_t(value);
    decoder->Close();
    return decoded;
}

std::vector<std::pair<size_t, size_t>> Frames(const std::vector<uint8_t>& stream) {
    std::vector<std::pair<size_t, size_t>> frames;
    tlvnDataParser::CAC3Parser parser;
    size_t at = 0;
    for (;;) {
        tlvnDataParser::FrameDescriptor frame;
        uint32_t next = 0;
        // The parser starts at the end of the last frame each time. A length of zero also stops
        // the loop, which would otherwise stay in one place for ever.
        if (at >= stream.size() || FAILED(parser.ParseFrame(stream.data() + at, stream.size() - at, &frame, &next)) ||
            frame.length == 0) {
            break;
        }
        // Measured from the stream's start, not from the search position, so bytes skipped before
        // a sync word are accounted for.
        const size_t offset = size_t(frame.start - stream.data());
        // A last frame cut off by the end of the data is not listed.
        if (offset + frame.length > stream.size()) break;
        frames.emplace_back(offset, frame.length);
        at = offset + frame.length;
    }
    return frames;
}

double RmsDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t to) {
    // Compares just the part that both have. An empty range returns 1e9, so a missing decoding
    // fails the limit instead of passing as a perfect match.
    to = std::min({to, a.size(), b.size()});
    double sum = 0;
    // One factor is a double, so squaring a difference of up to 65535 cannot overflow an int.
    for (size_t i = from; i < to; ++i) sum += double(a[i] - b[i]) * (a[i] - b[i]);
    return to > from ? std::sqrt(sum / double(to - from)) : 1e9;
}

}  // namespace fw::ac3::test

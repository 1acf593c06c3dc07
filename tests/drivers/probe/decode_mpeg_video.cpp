// `decode IN.m1v|IN.m2v OUT`: an MPEG-1 or MPEG-2 video elementary stream to raw YUY2, top row
// first, through the decoder object, one thread, best quality.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/interfaces/video_decoder.h"
#include "filters/videodecoder/coded_pictures.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

constexpr LONG kFullQuality = 2;
constexpr LONG kDecodeEveryPicture = 3;

// The display size from the first sequence header and its extension.
std::pair<int, int> PictureSize(const std::vector<uint8_t>& stream) {
    // Looks for the start code 00 00 01 B3. The bound keeps the size bytes that follow it inside
    // the stream.
    for (size_t i = 0; i + 7 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1 || stream[i + 3] != 0xB3) {
            continue;
        }
        // Twelve bits each, sharing the middle byte: 2D 02 40 gives 0x2D0 = 720 and 0x240 = 576.
        int width = (stream[i + 4] << 4) | (stream[i + 5] >> 4);
        int height = ((stream[i + 5] & 15) << 8) | stream[i + 6];
        // An MPEG-2 sequence extension holds two more high bits for each dimension. MPEG-1 has
        // none, and the twelve-bit sizes then stand.
        for (size_t j = i + 8; j + 7 < stream.size(); ++j) {
            if (stream[j] != 0 || stream[j + 1] != 0 || stream[j + 2] != 1) continue;
            if (stream[j + 3] == 0xB5 && (stream[j + 4] >> 4) == 1) {
                width |= ((stream[j + 5] & 1) << 13) | ((stream[j + 6] >> 7) << 12);
                height |= ((stream[j + 6] >> 5) & 3) << 12;
            }
            // Other extensions and user data may come in between; any other start code ends the
            // search.
            if (stream[j + 3] != 0xB5 && stream[j + 3] != 0xB2) break;
        }
        return {width, height};
    }
    throw ProbeError("no sequence header: not an MPEG video stream");
}

// Splits the stream into coded pictures and hands them over one by one. The size is read
// beforehand because the bitmap is allocated here, not by the decoder.
void DecodeMpegVideo(const std::string& in, const std::string& out) {
    std::vector<uint8_t> stream = ReadWhole(in);
    const auto [width, height] = PictureSize(stream);
    if (width <= 0 || height <= 0) throw ProbeError("the sequence header gives no picture size");
    const auto units = videodecoder::SplitCodedPictures(stream);

    ComPtr<IDecoder> decoder;
    if (FAILED(CoCreateInstance(CLSID_Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IDecoder,
                                decoder.ReleaseAndGetVoidAddress())) ||
        FAILED(decoder->Init())) {
        throw ProbeError("cannot create the video decoder");
    }
    decoder->SetOutputFormat(0, kDecoderYuy2);
    decoder->SetupStride(0);
    // YUY2 takes two bytes a pixel, so 720 by 576 needs 829440 bytes. The cast makes the product a
    // size_t.
    std::vector<uint8_t> bitmap(2 * static_cast<size_t>(width) * height);
    MadeFile output(out);
    // One pass more than there are units: output runs one call behind input, and the last pass
    // flushes out the final picture.
    for (size_t i = 0; i <= units.size(); ++i) {
        // Starts as a failure, so a call that never sets it is not taken for success; the return
        // value of Decode is not looked at.
        LONG consumed = 0, result = E_FAIL;
        if (i == units.size()) {
            decoder->Decode(kDecodeFlush, nullptr, 0, bitmap.data(), kDecodeEveryPicture, kFullQuality, &consumed,
                            &result);
        } else {
            decoder->Decode(i == 0 ? kDecodeStartWithPicture : kDecodeNextPicture,
                            const_cast<BYTE*>(units[i].data()), static_cast<LONG>(units[i].size()), bitmap.data(),
                            kDecodeEveryPicture, kFullQuality, &consumed, &result);
        }
        if (FAILED(result)) {
            throw ProbeError(i == 0 ? std::string("the stream does not start with a sequence header")
                                    : "picture " + std::to_string(i) +
                                          " cannot be decoded (a field picture or a change of picture size)");
        }
        // The first call has no earlier picture to give. Three units thus make four calls and
        // three pictures written.
        if (i > 0) {
            output.Write(bitmap.data(), bitmap.size());
        }
    }
    // Reached only when each picture has decoded; an error throws before the file is put in place.
    output.Commit();
}

const DecodeFormat kMpegVideo{{".m1v", ".m2v"}, &DecodeMpegVideo};

}  // namespace
}  // namespace fw::probe

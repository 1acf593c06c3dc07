/*
 * Puts a handle-based interface over FrameDecompressor. ICOpen picks the decompressor,
 * ICDecompress starts it when the first frame arrives and restarts it when the formats change, and
 * ICClose ends and frees it. The handle carries the formats in use from call to call.
 */
#include "platform/multimedia/vcm.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/multimedia/frame_decompressor.h"
#include "platform/multimedia/tlvn_decompressor.h"

struct InstalledCodec {
    std::unique_ptr<fw::FrameDecompressor> decompressor;
    BITMAPINFOHEADER input{};
    BITMAPINFOHEADER output{};
    // True while a Begin has succeeded without an End after it; input and output hold that Begin's
    // formats.
    bool begun = false;
};

namespace {

// Lowers each of the four characters in its place, so 'VIDC' matches 'vidc'.
DWORD Lower(DWORD code) {
    DWORD lower = 0;
    for (int i = 0; i < 4; ++i)
        lower |= DWORD(std::tolower(int((code >> (8 * i)) & 0xFF))) << (8 * i);
    return lower;
}

fw::VideoFrameFormat FormatOf(const BITMAPINFOHEADER& h) {
    fw::VideoFrameFormat f;
    f.width = h.biWidth;
    f.height = h.biHeight;
    f.bit_count = h.biBitCount;
    f.compression = h.biCompression;
    f.size_image = h.biSizeImage;
    return f;
}

// Leaves out biSizeImage, which varies from one compressed frame to the next and must not restart
// the codec.
bool SameHeader(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
    return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biBitCount == b.biBitCount &&
           a.biCompression == b.biCompression;
}

}  // namespace

HIC ICOpen(DWORD type, DWORD handler, UINT mode) {
    if (Lower(type) != ICTYPE_VIDEO || mode != ICMODE_DECOMPRESS)
        return nullptr;
    auto codec = std::make_unique<InstalledCodec>();
    codec->decompressor = Lower(handler) == fw::kTlvnFourcc ? fw::OpenTlvnDecompressor() : fw::FrameDecompressor::Open(handler);
    if (!codec->decompressor)
        return nullptr;
    // The caller owns the handle from here and gives it back through ICClose.
    return codec.release();
}

LONG ICClose(HIC codec) {
    if (codec == nullptr)
        return ICERR_BADHANDLE;
    if (codec->begun)
        codec->decompressor->End();
    delete codec;
    return ICERR_OK;
}

LONG ICDecompress(HIC codec, DWORD, const BITMAPINFOHEADER* input_format, const void* input,
                  const BITMAPINFOHEADER* output_format, void* output) {
    if (codec == nullptr)
        return ICERR_BADHANDLE;
    if (input_format == nullptr || input == nullptr || output_format == nullptr || output == nullptr)
        return ICERR_BADFORMAT;
    if (!codec->begun || !SameHeader(codec->input, *input_format) || !SameHeader(codec->output, *output_format)) {
        if (codec->begun)
            codec->decompressor->End();
        // If this fails, begun stays false, so the next call tries again and ICClose does not call
        // End.
        codec->begun = codec->decompressor->Begin(FormatOf(*input_format), FormatOf(*output_format));
        if (!codec->begun)
            return ICERR_BADFORMAT;
        codec->input = *input_format;
        codec->output = *output_format;
    }
    const auto* data = static_cast<const std::uint8_t*>(input);
    // The input header's biSizeImage is the byte count of this one frame.
    return codec->decompressor->Decompress(data, input_format->biSizeImage, static_cast<std::uint8_t*>(output))
               ? ICERR_OK
               : ICERR_ERROR;
}

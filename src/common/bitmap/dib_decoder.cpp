/*
 * Chooses a path for a frame by the FOURCC that Open stored. Decompress takes the process-wide
 * lock, then scales an uncompressed frame, hands a DV frame to DvsdDecompress, or asks Initialize
 * for a decompressor that can be kept from frame to frame. Both decoding paths write straight into
 * the output when its size and format allow it and otherwise decode into a picture of their own,
 * which DibScale then fits to the output. The YUY2 conversion comes last, when Initialize finds
 * nothing that works.
 */
#include "common/bitmap/dib_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "common/bitmap/dib_scale.h"
#include "common/dv/dv_util.h"
#include "common/graph/check_hresult.h"
#include "common/interfaces/dv_codec.h"
#include "platform/multimedia/frame_decompressor.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// Built on the first call and shared by all DibDecoder objects. It is not recursive, so code
// running under it must not call Decompress again on the same thread.
std::mutex& DecodeLock() {
    static std::mutex lock;
    return lock;
}

VideoFrameFormat FormatOf(const BITMAPINFOHEADER& h) {
    return {h.biWidth, h.biHeight, h.biBitCount, h.biCompression, h.biSizeImage};
}

bool SameHeader(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
    return a.biSize == b.biSize && a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biPlanes == b.biPlanes &&
           a.biBitCount == b.biBitCount && a.biCompression == b.biCompression && a.biSizeImage == b.biSizeImage &&
           a.biXPelsPerMeter == b.biXPelsPerMeter && a.biYPelsPerMeter == b.biYPelsPerMeter &&
           a.biClrUsed == b.biClrUsed && a.biClrImportant == b.biClrImportant;
}

bool IsDv(DWORD fourcc) { return fourcc == kFourccDvsdLower || fourcc == kFourccDvsdUpper; }

// A new decoder object of the DV codec; its creation is checked and traced under `operation`.
ComPtr<IDvFrameDecoder> CreateDvDecoder(const char* operation) {
    ComPtr<IDvFrameDecoder> decoder;
    const HRESULT hr = CoCreateInstance(CLSID_DvDecoderFilter, nullptr, CLSCTX_INPROC_SERVER, IDvFrameDecoder::kIid,
                                        decoder.ReleaseAndGetVoidAddress());
    CheckHResult(hr, operation);
    if (FAILED(hr)) decoder = nullptr;
    return decoder;
}

// The sizes the DV decoder writes directly: half, quarter and eighth of a frame's.
struct ReducedSize {
    int width, height, factor;
};
constexpr ReducedSize kReducedSizes[] = {{360, 240, 2}, {360, 288, 2}, {180, 120, 4},
                                         {180, 144, 4}, {88, 60, 8},   {88, 72, 8}};

// The decoder's picture kinds for an output layout.
int DvPixelFormat(const Dib& output) {
    if (output.Compression() != BI_RGB) return output.Compression() == kFourccUyvy ? kDirectUyvy : kDirectYuy2;
    return output.BitCount() == 24 ? kDirectRgb24 : kDirectRgb32;
}

}  // namespace

DibDecoder::DibDecoder() = default;

DibDecoder::~DibDecoder() { Close(); }

bool DibDecoder::Open(DWORD fourcc, int open_mode) {
    // Close keeps _fourcc, so this also returns early after a Close; the decoding paths create
    // what they need when the next frame comes.
    if (fourcc == _fourcc) return true;
    Close();
    _fourcc = fourcc;
    _open_mode = open_mode;
    // A failure here does not fail Open: DvsdDecompress creates a decoder for the frame and
    // reports the failure there.
    if (IsDv(fourcc)) _dv_decoder = CreateDvDecoder("DibDecoder::Open (DV decoder)");
    return true;
}

void DibDecoder::Close() {
    // End must come before the reset, which destroys the object.
    if (_decompressor) _decompressor->End();
    _decompressor.reset();
    _intermediate = nullptr;
    _dv_decoder = nullptr;
}

bool DibDecoder::Decompress(Dib* output, const Dib* input) {
    std::lock_guard guard(DecodeLock());
    if (!output || !input || !output->IsValid() || !input->IsValid()) return false;
    if (_fourcc == kFourccDib) {
        DibScale(output, input, 7, nullptr, true);
        return true;
    }
    if (IsDv(_fourcc)) {
        if (!DvsdDecompress(output, input)) {
            TracePrintf("DibDecoder::Decompress: DvsdDecompress() failed\n");
            return false;
        }
        return true;
    }
    // A false result is not final: a YUY2 frame can still be converted below. Once a decompressor
    // has begun, a frame it fails on is returned as a failure without trying the conversion.
    if (Initialize(output, input)) {
        Dib* target = _intermediate ? _intermediate.Get() : output;
        if (!_decompressor->Decompress(input->Bits(), input->ImageSize(), target->Bits())) return false;
        if (_intermediate) DibScale(output, _intermediate, 7, nullptr, true);
        return true;
    }
    if (input->Compression() == kFourccYuy2 && output->Compression() == BI_RGB) return Yuy2ToRgb(output, input);
    return false;
}

bool DibDecoder::Initialize(Dib* output, const Dib* input) {
    // The FOURCC needs no test here, since Open closes the decompressor when the FOURCC changes.
    if (_decompressor && SameHeader(*input->Header(), _input_header) && SameHeader(*output->Header(), _output_header))
        return true;
    // Also drops the old intermediate picture; if it stayed, Decompress would decode into it even
    // after a direct Begin succeeded.
    Close();
    _input_header = *input->Header();
    _output_header = *output->Header();
    _decompressor = FrameDecompressor::Open(_fourcc);
    if (!_decompressor) return false;
    ++_begin_count;
    // The output's own format is tried first, which saves a scaling step. If it is refused, the
    // decompressor is begun again for a 24-bit picture of the input's size.
    if (_decompressor->Begin(FormatOf(_input_header), FormatOf(_output_header))) return true;
    _intermediate = new Dib;
    if (_intermediate->Create(input->Width(), input->Height(), 24) &&
        _decompressor->Begin(FormatOf(_input_header), FormatOf(*_intermediate->Header())))
        return true;
    // Without a decompressor the stored headers cannot match, so the next frame tries again.
    Close();
    TracePrintf("DibDecoder::Initialize - could not decode fourcc 0x%x (%dx%d) to (%dx%d)\n", static_cast<unsigned>(_fourcc),
                input->Width(), input->Height(), output->Width(), output->Height());
    return false;
}

// The decoder writes half, quarter and eighth sizes itself; any other output is reached by scaling
// a full-size picture. The aspect comes from the frame.
bool DibDecoder::DvsdDecompress(Dib* output, const Dib* input) {
    if (!input->Bits()) return false;
    _dv_decoder = CreateDvDecoder("DibDecoder::DvsdDecompress (create DV decoder)");
    if (!_dv_decoder) {
        TracePrintf("DibDecoder::DvsdDecompress: Can not decode frame -- DV decoder has not been opened!\n");
        return false;
    }
    // 480 % 60 is 0, while 576 % 60 is 36, so the height alone tells the standards apart.
    const bool ntsc = input->Height() % 60 == 0;
    int factor = 1;
    for (const ReducedSize& size : kReducedSizes)
        if (output->Width() == size.width && output->Height() == size.height) factor = size.factor;
    // Eighth size is 90 wide: the 88-wide outputs take it through a picture of the decoder's own size.
    const int width = 720 / factor;
    const int height = (ntsc ? 480 : 576) / factor;
    RefPtr<Dib> decoded;
    Dib* target = output;
    // A PAL frame for a 360x240 output takes factor 2, giving 360x288; that differs from the
    // output, so it is decoded aside and scaled.
    if (output->Width() != width || output->Height() != height) {
        decoded = new Dib(width, height, output->BitCount(), output->Compression());
        if (!decoded->IsValid()) return false;
        target = decoded;
    }
    DvDecodeSettings settings;
    settings.standard = ntsc ? kDvsdNtsc : kDvsdPal;
    settings.pixelFormat = DvPixelFormat(*target);
    settings.width = width;
    settings.height = height;
    // Rows where the bitmap addresses them; the decoder packs them otherwise.
    settings.stride = target->Compression() == BI_RGB ? static_cast<int32_t>(target->Stride()) : 0;
    settings.bottomUp = target->Compression() == BI_RGB ? 1 : 0;
    if (!_dv_decoder->Begin(&settings, nullptr)) {
        TracePrintf("DibDecoder::DvsdDecompress: DV decoder initialization failed\n");
        _dv_decoder->End(nullptr);
        return false;
    }
    // A frame without a stored size is taken to have the full length of a DV frame of its
    // standard.
    const std::size_t size = input->ImageSize() ? input->ImageSize() : (ntsc ? 120000 : 144000);
    const bool ok = _dv_decoder->Decode(input->Bits(), static_cast<uint32_t>(size), target->Bits(),
                                        static_cast<uint32_t>(target->ImageSize()), nullptr);
    int code = 0;
    const bool aspect_found = ok && DvUtil().GetFrameAspectRatio(&code, input->Bits(), size);
    // Placed before the test of ok so that the decoder is ended on success and failure alike.
    _dv_decoder->End(nullptr);
    if (!ok) {
        TracePrintf("DibDecoder::DvsdDecompress: DV decode failed\n");
        return false;
    }
    if (decoded) DibScale(output, decoded, 6, nullptr, true);
    if (aspect_found) {
        const bool wide = code == kDvAspect16x9Letterbox || code == kDvAspect16x9Anamorphic;
        output->SetAspectRatio(wide ? 16.0 / 9.0 : 4.0 / 3.0, true);
    }
    return true;
}

// 4:2:2 pairs Y0 U Y1 V in top-down rows to 24 or 32-bit RGB by ITU-R BT.601.
bool DibDecoder::Yuy2ToRgb(Dib* output, const Dib* input) {
    if (input->Width() != output->Width() || input->Height() != output->Height()) return false;
    const int size = output->BitCount() == 24 ? 3 : output->BitCount() == 32 ? 4 : 0;
    if (!size) {
        TracePrintf("DibDecoder::Yuy2ToRgb: output depth %d not supported\n", output->BitCount());
        return false;
    }
    const int width = input->Width();
    const int height = input->Height();
    // Two neighbouring pixels share one U and one V, so an odd width would leave half a pair.
    if (width % 2) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 2;
    // Rows are packed without padding; 720x480 needs 1440 * 480 = 691200 bytes, and a shorter
    // input would be read past its end.
    if (input->ImageSize() < row_bytes * height) return false;
    auto clamp = [](double v) { return static_cast<BYTE>(std::clamp(v, 0.0, 255.0)); };
    for (int y = 0; y < height; ++y) {
        const BYTE* src = input->Bits() + static_cast<std::size_t>(y) * row_bytes;
        BYTE* dst = output->RowAddress(y);
        for (int x = 0; x < width; x += 2) {
            // For x = 2 the pair occupies bytes 4 to 7, with U at 5 and V at 7; subtracting 128
            // centres them on zero.
            const int u = src[x * 2 + 1] - 128;
            const int v = src[x * 2 + 3] - 128;
            for (int k = 0; k < 2; ++k) {
                // Black at 16 becomes 0 and white at 235 becomes 254.9, which clamp cuts to 254.
                // Bytes are stored blue, green, red.
                const double c = 1.164 * (src[x * 2 + 2 * k] - 16);
                BYTE* p = dst + (x + k) * size;
                p[0] = clamp(c + 2.017 * u);
                p[1] = clamp(c - 0.813 * v - 0.392 * u);
                p[2] = clamp(c + 1.596 * v);
                if (size == 4) p[3] = 255;
            }
        }
    }
    return true;
}

}  // namespace fw

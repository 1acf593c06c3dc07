/*
 * Opens the installed decompressor with the first TlvnCodec and closes it with the last, all
 * objects decoding through one global handle.
 */
#include "app/media/files/tlvn_codec.h"

#include "platform/multimedia/vcm.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

// Shared by every TlvnCodec; made and destroyed on the main thread.
int g_use_count = 0;
HIC g_codec = nullptr;

constexpr DWORD kHandler = MakeFourCC('t', 'l', 'v', 'n');

}  // namespace

TlvnCodec::TlvnCodec() {
    if (g_use_count == 0) {
        g_codec = ICOpen(MakeFourCC('V', 'I', 'D', 'C'), kHandler, ICMODE_DECOMPRESS);
        if (g_codec == nullptr)
            TracePrintf("TlvnCodec: Failed to open TLVN decompressor");
    }
    // Counted even when ICOpen failed, so that the destructor has a use to give back; a failed
    // open is tried again only once the count has returned to 0.
    ++g_use_count;
}

TlvnCodec::~TlvnCodec() {
    if (--g_use_count == 0 && g_codec != nullptr) {
        ICClose(g_codec);
        g_codec = nullptr;
    }
}

bool TlvnCodec::Decompress(const BITMAPINFOHEADER* input, const void* input_bits, const BITMAPINFOHEADER* output,
                           void* output_bits) {
    return g_codec != nullptr && ICDecompress(g_codec, 0, input, input_bits, output, output_bits) == ICERR_OK;
}

int TlvnCodec::UseCount() { return g_use_count; }
bool TlvnCodec::IsOpen() { return g_codec != nullptr; }

}  // namespace fw

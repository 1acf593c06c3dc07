#pragma once

// The one shared decompressor of the maker's own video format, reached through the installed
// compressors under the handler "tlvn". The application makes one at start-up and destroys it at
// exit; the clip drawing code decodes frames of that format through it. Main thread only.

#include "platform/graph/formats.h"

namespace fw {

class TlvnCodec {
public:
    // Takes a use of the shared decompressor, opening it with the first use.
    TlvnCodec();
    // Gives the use back; the last one closes the decompressor.
    ~TlvnCodec();
    TlvnCodec(const TlvnCodec&) = delete;
    TlvnCodec& operator=(const TlvnCodec&) = delete;

    // False without a decompressor or when it refuses the frame.
    bool Decompress(const BITMAPINFOHEADER* input, const void* input_bits, const BITMAPINFOHEADER* output,
                    void* output_bits);

    static int UseCount();
    static bool IsOpen();
};

}  // namespace fw

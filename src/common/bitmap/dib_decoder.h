#pragma once

// Turns one compressed video frame, held as a Dib whose compression is a FOURCC, into a displayable
// Dib: thumbnails of clips, frame grabs, still frames. DV frames go to the DV codec's decoder object,
// every other FOURCC to the installed decompressors; YUY2 frames that none takes are converted here,
// and uncompressed ones ("DIB ") are only scaled. Every
// Decompress in the process runs under one lock, because codecs are not safe to run concurrently.

#include <memory>

#include "common/bitmap/dib.h"
#include "platform/object/com_ptr.h"

struct IDvFrameDecoder;

namespace fw {

class FrameDecompressor;

class DibDecoder {
public:
    DibDecoder();
    ~DibDecoder();
    DibDecoder(const DibDecoder&) = delete;
    DibDecoder& operator=(const DibDecoder&) = delete;

    // Opening the FOURCC already open keeps its decompressor. A missing decompressor is found only
    // when a frame is decoded.
    bool Open(DWORD fourcc, int open_mode = 2);
    void Close();
    bool Decompress(Dib* output, const Dib* input);

    DWORD Fourcc() const { return _fourcc; }
    // How often a decompressor was begun; a frame with the headers of the last one reuses it.
    int BeginCount() const { return _begin_count; }

private:
    bool Initialize(Dib* output, const Dib* input);
    bool DvsdDecompress(Dib* output, const Dib* input);
    static bool Yuy2ToRgb(Dib* output, const Dib* input);

    DWORD _fourcc = 0;
    int _open_mode = 2;
    std::unique_ptr<FrameDecompressor> _decompressor;
    BITMAPINFOHEADER _input_header{};
    BITMAPINFOHEADER _output_header{};
    RefPtr<Dib> _intermediate;
    ComPtr<IDvFrameDecoder> _dv_decoder;
    int _begin_count = 0;
};

}  // namespace fw

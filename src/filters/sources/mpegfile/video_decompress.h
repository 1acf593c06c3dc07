#pragma once

// The video pin's hold on the MPEG video decoder object: creation, output format, one picture per
// call, and giving the frame stores back while the pin is idle.

#include <stdexcept>

#include "common/interfaces/video_decoder.h"
#include "platform/object/com_ptr.h"

namespace fw::mpegfile {

// Raised when the decoder cannot be made or refuses a setting; carries its code.
class DecoderError : public std::runtime_error {
public:
    explicit DecoderError(HRESULT code) : std::runtime_error("MPEG video decoder failed"), _code(code) {}
    HRESULT Code() const { return _code; }

private:
    HRESULT _code;
};

class VideoDecompress {
public:
    // Creates and initialises the decoder; throws DecoderError.
    VideoDecompress();
    ~VideoDecompress();
    VideoDecompress(const VideoDecompress&) = delete;
    VideoDecompress& operator=(const VideoDecompress&) = delete;

    // Both throw DecoderError and keep the old setting on failure.
    void SetQuarterSize(bool quarter);
    void SetPixelFormat(LONG code);

    // One call's data into `output`, which must hold a picture of the current format. The very
    // first call of this object is always a start (last-frame value 0). Never throws: a decoder
    // that fails inside answers E_FAIL.
    HRESULT Decode(LONG last_frame, const BYTE* data, LONG length, BYTE* output, LONG frame_mode, LONG quality,
                   LONG* consumed, LONG* result);

    // Gives the frame stores back; Resume takes them again.
    void Suspend();
    void Resume();

    bool Initialised() const { return _initialised; }

private:
    ComPtr<IDecoder> _decoder;
    bool _quarter = false;
    LONG _pixel_format = kDecoderYuy2;
    bool _initialised = false;
    bool _first_decode_done = false;
};

}  // namespace fw::mpegfile

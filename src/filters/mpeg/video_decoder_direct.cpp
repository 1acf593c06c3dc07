// Decoding without a graph: the splice library opens the filter on a sequence header and has
// pictures written straight into its own buffers.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/codec/video_stream.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/stream_words.h"
#include "filters/mpeg/video_decoder_filter.h"

namespace fw::mpeg {
namespace {

// 40 ms in 100 ns units, or 25 pictures a second.
constexpr REFERENCE_TIME kDirectFrameTime = 400000;

}  // namespace

// The last frame starts one below the first, because DecodeDirect adds one for each picture before
// reporting it: with a base of 10, the first picture gets max(9 + 1, 10) = 10.
HRESULT CMPEGDecompressor::SetFrameBase(LONG, LONG, LONG frame) {
    _last_frame = int64_t(frame) - 1;
    _first_frame = frame;
    return S_OK;
}

// Needs both pins unconnected. The caller's width and height only seed a guessed format; the size
// that counts is the one PictureFormatFromType returns. A mismatch with a nonzero requested size
// still opens the decoder and is reported through a success code, so callers must compare the
// result and not just test for failure.
HRESULT CMPEGDecompressor::OpenDirect(const BYTE* header, LONG length, LONG first_frame, LONG width, LONG height,
                                      LONG format, LONG variant, LONG stride) {
    CAutoLock lock(&_settings_lock);
    if ((m_pInput != nullptr && m_pInput->IsConnected()) || (m_pOutput != nullptr && m_pOutput->IsConnected())) {
        return E_UNEXPECTED;
    }
    if (header == nullptr || length <= 0) return E_POINTER;
    // Without the colour converter only these output formats can be opened.
    if (!ColorConverterAvailable() && !((format == 7 && variant == 1) || format == 4)) return E_INVALIDARG;
    DWORD compression = 0;
    int bits = 0;
    if (FAILED(FormatToFourcc(format, variant, &compression, &bits))) return E_INVALIDARG;

    _whole_pictures = false;
    _keep_field_order = true;
    _streaming = false;
    _invert_rgb = false;
    _reserved = 255;
    _quality = kQualityGood;
    _byte_swapped = false;
    ResetStreaming();
    SetFrameBase(0, 0, first_frame);

    VIDEOINFOHEADER2 guess{};
    guess.rcSource = {0, 0, width, height};
    guess.rcTarget = guess.rcSource;
    guess.AvgTimePerFrame = kDirectFrameTime;
    guess.dwInterlaceFlags = 0x41;
    guess.dwPictAspectRatioX = 4;
    guess.dwPictAspectRatioY = 3;
    guess.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    guess.bmiHeader.biWidth = width;
    guess.bmiHeader.biHeight = height;
    guess.bmiHeader.biPlanes = 3;
    guess.bmiHeader.biBitCount = 16;
    guess.bmiHeader.biCompression = MakeFourcc("P420");
    guess.bmiHeader.biSizeImage = DWORD(2 * width * height);
    guess.bmiHeader.biYPelsPerMeter = (height * 4) / 3;
    CMediaType type;
    HRESULT hr = MakeMpegType(&type, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, guess, -1, header, uint32_t(length));
    if (FAILED(hr)) return hr;
    VIDEOINFOHEADER2 picture{};
    hr = PictureFormatFromType(type, &picture, _size_mode, true, false);
    if (FAILED(hr)) return hr;
    const LONG stream_width = picture.bmiHeader.biWidth;
    // The sign of a bitmap height tells the row order, so only its magnitude is the picture
    // height.
    const LONG stream_height = std::abs(picture.bmiHeader.biHeight);

    const bool planar = variant == 3;
    // A stride of 0 means rows without padding. Otherwise it is in bytes and must hold a row: for
    // a width of 720, at least 720 when planar, or 1440 at 16 bits a pixel.
    if (stride != 0 && stride < (planar ? stream_width : bits / 8 * stream_width)) return E_INVALIDARG;

    _out = {stream_width, stream_height, stride, format, variant};
    _bottom_up = false;
    _interlace_mode = 1;
    _stride_fixed = stride != 0;
    // Without a stride, 720x576 at 12 bits takes 12 * 576 * 720 / 8 = 622080 bytes.
    picture.bmiHeader.biSizeImage = DWORD(stride != 0 ? stride * stream_height : bits * stream_height * stream_width / 8);
    picture.rcSource = {0, 0, stream_width, stream_height};
    picture.rcTarget = picture.rcSource;
    _current = picture;
    if (_current.AvgTimePerFrame > 0) SetRate(uint32_t(_current.AvgTimePerFrame), 10000000);
    // Set only after every check has passed, since DecodeDirect refuses to work until it is true.
    _direct_mode = true;
    const bool differs = (width != 0 && width != stream_width) || (height != 0 && height != stream_height);
    return differs ? SEQDEC_S_SIZE_DIFFERS : hr;
}

// Decodes at most one unit from the front of the buffer. The final flag says that no more bytes
// belong to the buffered data, so a remainder in which NextUnit finds no end is decoded as it
// stands and the buffer emptied; without the flag that case fails and the bytes stay for the next
// call.
HRESULT CMPEGDecompressor::DecodeBufferedUnit(BYTE* buffer, bool final_flag, LONG* index) {
    if (Buffered() == 0) return E_INVALIDARG;
    size_t length = 0;
    const uint8_t* unit = NextUnit(&length, final_flag);
    if (unit == nullptr) {
        if (!final_flag) return E_INVALIDARG;
        const HRESULT hr = DecodeUnit(BufferedData(), Buffered(), buffer, index);
        ClearBuffer();
        return hr;
    }
    // A new sequence of another size: the held picture comes out first, and the unit waits for
    // the decoder restarted on its format.
    VIDEOINFOHEADER2 changed{};
    size_t header_length = length;
    if (SequenceChanges(unit, length, &changed)) {
        const uint8_t* sequence = FindSequenceHeader(unit, &header_length);
        // Draining has to come before ResetDecoder, while the decoder still runs on the old
        // format. The unit is not consumed here, so a later call finds it at the front of the
        // buffer.
        const HRESULT flushed = DecodeUnit(nullptr, 0, buffer, index);
        if (sequence != nullptr) {
            ResetDecoder(&changed, sequence, uint32_t(header_length));
            _out.width = changed.bmiHeader.biWidth;
            _out.height = std::abs(changed.bmiHeader.biHeight);
        }
        return FAILED(flushed) ? flushed : S_OK;
    }
    const HRESULT hr = DecodeUnit(unit, length, buffer, index);
    // Consumed only after decoding, because the unit lies in the buffer, and also after a failure,
    // so that a bad unit is not tried again.
    Consume(length);
    return hr;
}

// Older buffered data is decoded before new input is taken, and a call without data drains what is
// left, one picture at a time.
HRESULT CMPEGDecompressor::DecodeDirect(const BYTE* data, LONG length, BYTE* buffer, LONG* frame) {
    if (!_direct_mode) return SEQDEC_E_NOT_OPEN;
    if (buffer == nullptr) return E_POINTER;
    const size_t size = data != nullptr && length > 0 ? size_t(length) : 0;
    LONG index = 0;
    const auto set_result = [&](HRESULT code) {
        // The frame number moves on only when a picture came out; other results report the last
        // number again.
        if (SUCCEEDED(code) && code != SEQDEC_S_NO_PICTURE) _last_frame = std::max(_last_frame + 1, _first_frame);
        if (frame != nullptr) *frame = LONG(_last_frame);
        return code;
    };

    // Here each call's data goes to the decoder as one unit, bypassing the buffer, the word-order
    // test and the search for an access point.
    if (_whole_pictures) return set_result(DecodeUnit(size ? data : nullptr, size, buffer, &index));

    if (Buffered() > 0) {
        // Input that begins a new unit proves that the buffered one is complete. BeginsUnit
        // accepts both byte orders, so this works before any swapping.
        const HRESULT hr = DecodeBufferedUnit(buffer, size == 0 || BeginsUnit(data, size), &index);
        if (hr == SEQDEC_S_PICTURE) {
            set_result(hr);
            // The picture came from earlier data and the new input has not been stored, so the
            // caller has to pass the same input again.
            return SEQDEC_S_PICTURE_PENDING;
        }
        if (hr == S_OK) {
            set_result(hr);
            return size == 0 ? S_OK : SEQDEC_E_NOT_OPEN;
        }
    }
    if (size == 0) {
        // Ends because each round that does not return or break consumes a unit or clears the
        // buffer.
        while (Buffered() > 0) {
            const HRESULT hr = DecodeBufferedUnit(buffer, true, &index);
            if (hr == SEQDEC_S_PICTURE || hr == S_OK) return set_result(hr);
            if (FAILED(hr)) break;
        }
        // With the buffer empty, a call without data asks the decoder for a picture it still
        // holds.
        const HRESULT hr = DecodeUnit(nullptr, 0, buffer, &index);
        return hr == S_OK ? set_result(hr) : SEQDEC_S_NO_PICTURE;
    }

    const uint8_t* input = data;
    size_t input_length = size;
    if (_resync) {
        // Word order is judged only while resynchronising and then kept for the inputs that
        // follow.
        _byte_swapped = LooksWordSwapped(input, input_length);
        if (_byte_swapped) {
            // The caller's data is const, so the swap works on a copy. It must precede the search
            // below, which looks for start codes in plain order.
            _swapped.assign(input, input + input_length);
            SwapWords(_swapped.data(), input_length);
            input = _swapped.data();
        }
        const uint8_t* found = input;
        size_t rest = input_length;
        // Nothing is stored and the resync flag stays set, so the next input is searched afresh.
        if (FAILED(FindRandomAccessPoint(&found, &rest))) return SEQDEC_S_NO_PICTURE;
        input = found;
        input_length = rest;
        _resync = false;
    } else if (_byte_swapped) {
        _swapped.assign(input, input + input_length);
        SwapWords(_swapped.data(), input_length);
        input = _swapped.data();
    }
    if (FAILED(Append(input, input_length))) {
        // After a failed append the buffered stream has a gap, so decoding starts over at the next
        // access point.
        _resync = true;
        ClearBuffer();
        return set_result(SEQDEC_S_NO_PICTURE);
    }
    size_t unit_length = 0;
    // An incomplete unit is the normal case of needing more input, not an error.
    if (NextUnit(&unit_length, false) == nullptr) return set_result(SEQDEC_S_NO_PICTURE);
    const HRESULT hr = DecodeBufferedUnit(buffer, false, &index);
    // A unit that fails to decode counts as no picture, which lets the caller go on feeding the
    // stream.
    return set_result(FAILED(hr) ? SEQDEC_S_NO_PICTURE : hr);
}

// Later DecodeDirect calls are refused until the next successful OpenDirect, even when there was
// no decoder to shut down and this returns E_FAIL.
HRESULT CMPEGDecompressor::CloseDirect() {
    _direct_mode = false;
    return _decoder ? _decoder->DeInit() : E_FAIL;
}

}  // namespace fw::mpeg

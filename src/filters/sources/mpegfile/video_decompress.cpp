/*
 * Wraps a COM decoder: set-up and format errors are thrown as DecoderError, while Decode reports
 * through its HRESULT. The constructor creates and initialises the decoder, Suspend and Resume
 * undo and repeat the initialisation, and _initialised keeps the Init and DeInit calls paired.
 */
#include "filters/sources/mpegfile/video_decompress.h"

#include "common/graph/check_hresult.h"
#include "platform/object/module.h"

namespace fw::mpegfile {

VideoDecompress::VideoDecompress() {
    ComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(CLSID_Decoder, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                  IUnknown::kIid, object.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        throw DecoderError(hr);
    hr = object->QueryInterface(IDecoder::kIid, _decoder.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        throw DecoderError(hr);
    if (!_decoder)
        throw DecoderError(E_POINTER);
    hr = _decoder->Init();
    if (FAILED(hr))
        throw DecoderError(hr);
    // A throw above ends construction, so the destructor does not run and a failed Init gets no
    // DeInit.
    _initialised = true;
}

VideoDecompress::~VideoDecompress() {
    if (_decoder && _initialised)
        _decoder->DeInit();
}

void VideoDecompress::SetQuarterSize(bool quarter) {
    const HRESULT hr = _decoder->SetOutputFormat(quarter ? 1 : 0, _pixel_format);
    if (FAILED(hr))
        throw DecoderError(hr);
    // Stored only once accepted. Size and pixel format travel in one call, so SetPixelFormat sends
    // this value again.
    _quarter = quarter;
}

void VideoDecompress::SetPixelFormat(LONG code) {
    const HRESULT hr = _decoder->SetOutputFormat(_quarter ? 1 : 0, code);
    if (FAILED(hr))
        throw DecoderError(hr);
    _pixel_format = code;
}

HRESULT VideoDecompress::Decode(LONG last_frame, const BYTE* data, LONG length, BYTE* output, LONG frame_mode,
                                LONG quality, LONG* consumed, LONG* result) {
    if (!data || !output)
        return E_POINTER;
    // The first call has no earlier picture to build on, so the caller's value is replaced. The
    // flag is set before decoding, so a failed first attempt still counts.
    if (!_first_decode_done)
        last_frame = kDecodeStartWithPicture;
    _first_decode_done = true;
    try {
        // The decoder only reads the data.
        return _decoder->Decode(last_frame, const_cast<BYTE*>(data), length, output, frame_mode, quality, consumed,
                                result);
    } catch (...) {
        TraceEx(701, 1, "VideoDecompress:: MPEG decoding exception");
        return E_FAIL;
    }
}

void VideoDecompress::Suspend() {
    if (!_initialised)
        return;
    _decoder->DeInit();
    _initialised = false;
}

void VideoDecompress::Resume() {
    if (_initialised)
        return;
    const HRESULT hr = _decoder->Init();
    if (FAILED(hr))
        throw DecoderError(hr);
    _initialised = true;
}

}  // namespace fw::mpegfile

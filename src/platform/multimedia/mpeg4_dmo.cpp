/*
 * Wraps an installed frame decoder as a media object with one input and one output stream. The
 * input type is set first, then an output type of the same picture size, and the first
 * ProcessInput opens the decoder if AllocateStreamingResources has not done so. Each call of
 * ProcessInput decodes into a single held picture, which ProcessOutput copies out along with its
 * times. While that picture waits, further input is refused, so the caller alternates the two
 * calls.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/multimedia/frame_decompressor.h"
#include "platform/multimedia/mpeg4_dmo.h"

// The MPEG-4 video decoder objects, on the installed codecs: one takes "MPG4" and "MP42", the other
// "MP43". Each gives one uncompressed RGB picture for each picture the codec gives back.

namespace fw {
namespace {

// One offered RGB format. SetOutputType tests the bit depth itself and does not consult this
// table, so a new row needs a change there as well.
struct Layout {
    const GUID* subtype;
    int bits;
};
const Layout kOutputs[] = {{&MEDIASUBTYPE_RGB32, 32}, {&MEDIASUBTYPE_RGB24, 24}};

// Gives a pointer into the type's own format block, valid only as long as that block, or null
// unless it is a video type with a complete VIDEOINFOHEADER. An empty type gives null, so callers
// check _has_input or _has_output before they dereference the result.
const BITMAPINFOHEADER* HeaderOf(const AM_MEDIA_TYPE* mt) {
    if (!mt || mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo || !mt->pbFormat ||
        mt->cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
}

class Mpeg4Decoder final : public ComObject<IMediaObject> {
public:
    explicit Mpeg4Decoder(std::vector<DWORD> fourccs) : _fourccs(std::move(fourccs)) {}
    ~Mpeg4Decoder() override {
        // No presence test is needed: a type that was never set is all zero and has no format
        // block to free.
        FreeMediaType(_input);
        FreeMediaType(_output);
    }

    HRESULT GetStreamCount(DWORD* inputs, DWORD* outputs) override {
        if (!inputs || !outputs)
            return E_POINTER;
        *inputs = *outputs = 1;
        return S_OK;
    }

    HRESULT GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* mt) override {
        if (stream != 0)
            return E_INVALIDARG;
        if (!_has_input)
            return DMO_E_TYPE_NOT_SET;
        if (index >= std::size(kOutputs))
            return DMO_E_NO_MORE_ITEMS;
        // A null type asks only whether the index exists.
        if (!mt)
            return S_OK;
        const BITMAPINFOHEADER& in = *HeaderOf(&_input);
        CMediaType type(&MEDIATYPE_Video);
        type.SetSubtype(kOutputs[index].subtype);
        type.SetFormatType(&FORMAT_VideoInfo);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih)
            return E_OUTOFMEMORY;
        *vih = VIDEOINFOHEADER{};
        vih->AvgTimePerFrame = reinterpret_cast<const VIDEOINFOHEADER*>(_input.pbFormat)->AvgTimePerFrame;
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = in.biWidth;
        // The offered picture has a positive height, thus bottom-up rows, even when the input's
        // height is negative.
        vih->bmiHeader.biHeight = std::abs(in.biHeight);
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = WORD(kOutputs[index].bits);
        vih->bmiHeader.biCompression = BI_RGB;
        // Rows are padded to 4 bytes: 101 pixels at 24 bits are 2424 bits, or 303 bytes, stored as
        // 304. With 50 rows the picture takes 15200 bytes.
        vih->bmiHeader.biSizeImage = WIDTHBYTES(DWORD(in.biWidth) * kOutputs[index].bits) * DWORD(std::abs(in.biHeight));
        type.SetSampleSize(vih->bmiHeader.biSizeImage);
        return CopyMediaType(mt, &type);
    }

    HRESULT SetInputType(DWORD stream, const DMO_MEDIA_TYPE* mt, DWORD flags) override {
        if (stream != 0)
            return E_INVALIDARG;
        if (flags & DMO_SET_TYPEF_CLEAR) {
            Clear(_input, _has_input);
            // The output type was accepted against the input's size, so it cannot outlive the
            // input type.
            Clear(_output, _has_output);
            return S_OK;
        }
        const BITMAPINFOHEADER* header = HeaderOf(mt);
        // The decoder opened in this condition is only a probe, dropped at once, so that a format
        // with no installed codec is refused here and not at the first picture. A negative height
        // is accepted, a zero one is not.
        if (!header || header->biWidth <= 0 || header->biHeight == 0 ||
            std::find(_fourccs.begin(), _fourccs.end(), header->biCompression) == _fourccs.end() ||
            !FrameDecompressor::Open(header->biCompression))
            return DMO_E_TYPE_NOT_ACCEPTED;
        // A test gets the same answer as a real call but leaves the current type in place.
        if (flags & DMO_SET_TYPEF_TEST_ONLY)
            return S_OK;
        Clear(_input, _has_input);
        CopyMediaType(&_input, mt);
        _has_input = true;
        return S_OK;
    }

    HRESULT SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* mt, DWORD flags) override {
        if (stream != 0)
            return E_INVALIDARG;
        if (flags & DMO_SET_TYPEF_CLEAR) {
            Clear(_output, _has_output);
            return S_OK;
        }
        if (!_has_input)
            return DMO_E_TYPE_NOT_SET;
        const BITMAPINFOHEADER* header = HeaderOf(mt);
        const BITMAPINFOHEADER& in = *HeaderOf(&_input);
        // Heights are compared without sign, so the caller may choose top-down or bottom-up rows.
        // The width must match exactly, as no scaling is offered.
        if (!header || header->biWidth != in.biWidth || std::abs(header->biHeight) != std::abs(in.biHeight) ||
            header->biCompression != BI_RGB || (header->biBitCount != 24 && header->biBitCount != 32))
            return DMO_E_TYPE_NOT_ACCEPTED;
        if (flags & DMO_SET_TYPEF_TEST_ONLY)
            return S_OK;
        Clear(_output, _has_output);
        CopyMediaType(&_output, mt);
        _has_output = true;
        return S_OK;
    }

    HRESULT GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) override {
        if (stream != 0)
            return E_INVALIDARG;
        if (!size || !alignment)
            return E_POINTER;
        if (!_has_output)
            return DMO_E_TYPE_NOT_SET;
        *size = DWORD(OutputBytes());
        *alignment = 1;
        return S_OK;
    }

    // Also drops the decoded picture not yet collected, so the next ProcessInput is accepted.
    HRESULT Flush() override {
        _pending = false;
        // Pictures the codec holds from before a seek must not come out after it.
        if (_decompressor)
            _decompressor->Flush();
        return S_OK;
    }
    HRESULT Discontinuity(DWORD) override { return S_OK; }

    HRESULT AllocateStreamingResources() override {
        if (!_has_input || !_has_output)
            return DMO_E_TYPE_NOT_SET;
        const BITMAPINFOHEADER& in = *HeaderOf(&_input);
        const BITMAPINFOHEADER& out = *HeaderOf(&_output);
        // Replaces any decoder already open, so a repeated call starts afresh.
        _decompressor = FrameDecompressor::Open(in.biCompression);
        const VideoFrameFormat input{in.biWidth, in.biHeight, in.biBitCount, in.biCompression, in.biSizeImage};
        const VideoFrameFormat output{out.biWidth, out.biHeight, out.biBitCount, 0, OutputBytes()};
        if (!_decompressor || !_decompressor->Begin(input, output)) {
            // A decoder that could not begin is not kept: ProcessInput takes a non-null
            // _decompressor as ready for use.
            _decompressor.reset();
            return E_FAIL;
        }
        _picture.resize(OutputBytes());
        _pending = false;
        return S_OK;
    }
    // Both media types stay set, so a later ProcessInput can open the decoder again.
    HRESULT FreeStreamingResources() override {
        if (_decompressor)
            _decompressor->End();
        _decompressor.reset();
        _pending = false;
        return S_OK;
    }

    HRESULT ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags, REFERENCE_TIME time,
                         REFERENCE_TIME length) override {
        if (stream != 0)
            return E_INVALIDARG;
        if (!buffer)
            return E_POINTER;
        // The one picture buffer still holds a result, which decoding now would overwrite.
        if (_pending)
            return DMO_E_NOTACCEPTING;
        if (!_decompressor && FAILED(AllocateStreamingResources()))
            return DMO_E_TYPE_NOT_SET;
        BYTE* data = nullptr;
        DWORD size = 0;
        if (FAILED(buffer->GetBufferAndLength(&data, &size)))
            return E_FAIL;
        // A picture the codec cannot read costs that picture only.
        if (size == 0 || !_decompressor->Decompress(data, size, _picture.data()))
            return S_FALSE;
        // Set only after a successful decode. After the S_FALSE above, ProcessOutput has nothing
        // to give and returns S_FALSE too.
        _pending = true;
        _timed = flags & DMO_INPUT_DATA_BUFFERF_TIME;
        _time = time;
        // -1 marks an absent length, since 0 is a valid one.
        _length = flags & DMO_INPUT_DATA_BUFFERF_TIMELENGTH ? length : -1;
        return S_OK;
    }

    // Hands over the waiting picture and frees the slot for new input. The error returns leave
    // _pending set, so the caller can try again, for example with a larger buffer.
    HRESULT ProcessOutput(DWORD, DWORD count, DMO_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override {
        if (count != 1 || !buffers)
            return E_INVALIDARG;
        if (status)
            *status = 0;
        buffers[0].dwStatus = 0;
        if (!_pending)
            return S_FALSE;
        BYTE* data = nullptr;
        DWORD room = 0;
        if (!buffers[0].pBuffer || FAILED(buffers[0].pBuffer->GetMaxLength(&room)) ||
            FAILED(buffers[0].pBuffer->GetBufferAndLength(&data, nullptr)))
            return E_POINTER;
        if (room < _picture.size())
            return E_INVALIDARG;
        std::memcpy(data, _picture.data(), _picture.size());
        buffers[0].pBuffer->SetLength(DWORD(_picture.size()));
        // Every picture is uncompressed and complete in itself, so each one is a sync point.
        buffers[0].dwStatus = DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT;
        if (_timed) {
            buffers[0].dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIME;
            buffers[0].rtTimestamp = _time;
            // A length is passed on only together with a start time.
            if (_length >= 0) {
                buffers[0].dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
                buffers[0].rtTimelength = _length;
            }
        }
        _pending = false;
        return S_OK;
    }

private:
    // Takes a type and its flag together so that they change as one. Zeroing the type after the
    // free keeps the destructor from freeing the same format block again.
    static void Clear(AM_MEDIA_TYPE& mt, bool& present) {
        if (present)
            FreeMediaType(mt);
        mt = AM_MEDIA_TYPE{};
        present = false;
    }
    // Needs an output type to be set. The absolute height makes top-down and bottom-up pictures
    // the same size.
    size_t OutputBytes() const {
        const BITMAPINFOHEADER& out = *HeaderOf(&_output);
        return size_t(WIDTHBYTES(DWORD(out.biWidth) * out.biBitCount)) * size_t(std::abs(out.biHeight));
    }

    // Codes this object accepts, compared exactly, so each letter case needs its own entry.
    std::vector<DWORD> _fourccs;
    AM_MEDIA_TYPE _input{};
    AM_MEDIA_TYPE _output{};
    bool _has_input = false;
    bool _has_output = false;
    std::unique_ptr<FrameDecompressor> _decompressor;
    // The last decoded picture, sized when the streaming resources are allocated and meaningful to
    // ProcessOutput only while _pending is true.
    std::vector<BYTE> _picture;
    bool _pending = false;
    bool _timed = false;
    REFERENCE_TIME _time = 0, _length = -1;
};

template <class Made>
HRESULT Give(Made* made, REFIID iid, void** object) {
    // Keeps the object alive during the query. The caller's own reference is the one
    // QueryInterface adds.
    ComPtr<IMediaObject> holder(made);
    return holder->QueryInterface(iid, object);
}

}  // namespace

// Aggregation is refused: the object cannot act as part of an outer one.
HRESULT CreateMpeg4DecoderObject(IUnknown* outer, REFIID iid, void** object) {
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return Give(new Mpeg4Decoder({MakeFourCC('M', 'P', 'G', '4'), MakeFourCC('M', 'P', '4', '2'),
                                  MakeFourCC('m', 'p', 'g', '4'), MakeFourCC('m', 'p', '4', '2')}),
                iid, object);
}

HRESULT CreateMpeg43DecoderObject(IUnknown* outer, REFIID iid, void** object) {
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return Give(new Mpeg4Decoder({MakeFourCC('M', 'P', '4', '3'), MakeFourCC('m', 'p', '4', '3')}), iid, object);
}

}  // namespace fw

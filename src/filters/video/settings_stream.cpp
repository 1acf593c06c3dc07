/*
 * Moves settings between a byte buffer and a stream, with one integer written in front of them,
 * and turns short transfers into failures.
 */
#include "filters/video/settings_stream.h"

namespace fw::video {

HRESULT SettingsWriter::WriteTo(IStream* stream) const {
    HRESULT hr = WriteInt(stream, 0);
    if (FAILED(hr))
        return hr;
    ULONG written = 0;
    hr = stream->Write(_bytes.data(), ULONG(_bytes.size()), &written);
    if (FAILED(hr))
        return hr;
    return written == _bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT SettingsReader::ReadFrom(IStream* stream, size_t size) {
    HRESULT hr = S_OK;
    ReadInt(stream, hr);
    if (FAILED(hr))
        return hr;
    _bytes.assign(size, 0);
    ULONG read = 0;
    hr = stream->Read(_bytes.data(), ULONG(size), &read);
    if (FAILED(hr))
        return hr;
    return read == size ? S_OK : E_FAIL;
}

// Past the end it reads zeros: a buffer with only 01 02 left gives 0x0201, and _at stays at the
// end.
int32_t SettingsReader::Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(_at < _bytes.size() ? _bytes[_at++] : 0) << (8 * i);
    return int32_t(v);
}

}  // namespace fw::video

/*
 * Saves and loads an object's state through a COM stream, with an optional version number in front
 * of the data. Load and Save both handle the version only when GetSoftwareVersion is not 0, so the
 * two must agree on it, and the data itself goes through ReadFromStream and WriteToStream.
 * Integers are stored as text in a fixed field of 12 wide characters.
 */
#include "platform/graph/persist_stream.h"

#include <cstdio>

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

HRESULT CPersistStream::Load(IStream* stream) {
    if (!stream)
        return E_POINTER;
    // Without a stored version this stays 0. Otherwise it is filled in before ReadFromStream runs,
    // so older layouts can be told apart.
    mPS_dwFileVersion = 0;
    HRESULT hr = S_OK;
    if (GetSoftwareVersion() != 0) {
        mPS_dwFileVersion = DWORD(ReadInt(stream, hr));
        if (FAILED(hr))
            return hr;
        // A newer file than this build understands.
        if (mPS_dwFileVersion > GetSoftwareVersion())
            return E_FAIL;
    }
    hr = ReadFromStream(stream);
    if (SUCCEEDED(hr))
        SetDirty(FALSE);
    return hr;
}

HRESULT CPersistStream::Save(IStream* stream, BOOL clear_dirty) {
    if (!stream)
        return E_POINTER;
    HRESULT hr = S_OK;
    if (GetSoftwareVersion() != 0) {
        hr = WriteInt(stream, int(GetSoftwareVersion()));
        if (FAILED(hr))
            return hr;
    }
    hr = WriteToStream(stream);
    if (SUCCEEDED(hr) && clear_dirty)
        SetDirty(FALSE);
    return hr;
}

HRESULT CPersistStream::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size)
        return E_POINTER;
    const int max = SizeMax();
    if (max < 0)
        return E_NOTIMPL;
    // The version field adds 12 wide characters of 2 bytes: a SizeMax of 100 gives 124.
    size->QuadPart = ULONGLONG(max) + (GetSoftwareVersion() != 0 ? 12 * sizeof(WCHAR) : 0);
    return S_OK;
}

HRESULT WriteInt(IStream* stream, int value) {
    char text[16];
    // Eleven columns hold the longest int, sign included, and a space ends the field. The value 42
    // becomes nine spaces, 42 and one space.
    std::snprintf(text, sizeof text, "%11d ", value);
    WCHAR wide[12];
    for (int i = 0; i < 12; ++i)
        wide[i] = WCHAR(static_cast<unsigned char>(text[i]));
    ULONG written = 0;
    return stream->Write(wide, sizeof wide, &written);
}

// Failures return 0, which is also a valid value, so callers must test hr.
int ReadInt(IStream* stream, HRESULT& hr) {
    WCHAR wide[12];
    ULONG read = 0;
    hr = stream->Read(wide, sizeof wide, &read);
    if (FAILED(hr))
        return 0;
    // A stream that ends early can still report success, so the byte count is checked too.
    if (read != sizeof wide) {
        hr = E_FAIL;
        return 0;
    }
    long long value = 0;
    bool negative = false, digits = false;
    for (WCHAR c : wide) {
        if (c == u'-' && !digits)
            negative = true;
        else if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
            digits = true;
            // Testing after each digit stops the sum long before it could overflow a long long.
            if (value > 0x7FFFFFFFLL) {
                hr = E_FAIL;
                return 0;
            }
        } else if (c != u' ') {
            hr = E_FAIL;
            return 0;
        }
    }
    hr = digits ? S_OK : E_FAIL;
    return int(negative ? -value : value);
}

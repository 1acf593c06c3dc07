/*
 * Stores an automation value in an archive as a WORD type followed by a payload chosen by that
 * type, and loads it back. Both operators switch on the same set of types, so a type added to one
 * needs a case of the same width in the other, or whatever is read after it shifts. Loading fills
 * a local VARIANT and hands it to the caller's object as the last step, so a throw on the way
 * leaves that object as it was.
 */
#include "platform/archive/variant_archive.h"

#include <algorithm>
#include <vector>

CArchive& operator<<(CArchive& ar, const VARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL:
            ar << static_cast<WORD>(value.vt);
            break;
        case VT_BOOL:
            ar << static_cast<WORD>(value.vt) << static_cast<WORD>(value.boolVal);
            break;
        case VT_UI1:
            ar << static_cast<WORD>(value.vt) << value.bVal;
            break;
        case VT_I1:
            ar << static_cast<WORD>(value.vt) << static_cast<BYTE>(value.cVal);
            break;
        case VT_I2:
            ar << static_cast<WORD>(value.vt) << static_cast<WORD>(value.iVal);
            break;
        case VT_UI2:
            ar << static_cast<WORD>(value.vt) << static_cast<WORD>(value.uiVal);
            break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            // The 32-bit members share one place in the union, so ulVal carries the bits of these
            // types: an lVal of -1 goes out as 0xFFFFFFFF and comes back as -1.
            ar << static_cast<WORD>(value.vt) << static_cast<DWORD>(value.ulVal);
            break;
        case VT_I8:
        case VT_UI8:
            ar << static_cast<WORD>(value.vt) << static_cast<unsigned long long>(value.ullVal);
            break;
        case VT_CY:
            ar << static_cast<WORD>(value.vt) << static_cast<long long>(value.cyVal.int64);
            break;
        case VT_R4:
            ar << static_cast<WORD>(value.vt) << value.fltVal;
            break;
        case VT_R8:
            ar << static_cast<WORD>(value.vt) << value.dblVal;
            break;
        case VT_DATE:
            ar << static_cast<WORD>(value.vt) << value.date;
            break;
        case VT_BSTR: {
            // The length is in bytes, not characters. A null BSTR counts as 0, so it is stored
            // like an empty string and loads as an empty, non-null one.
            const DWORD bytes = SysStringByteLen(value.bstrVal);
            ar << static_cast<WORD>(value.vt) << bytes;
            std::vector<BYTE> stored(bytes);
            // Written character by character, so that the stored bytes are little-endian UTF-16.
            for (DWORD i = 0; i + 1 < bytes; i += 2) {
                const char16_t c = value.bstrVal[i / 2];
                stored[i] = static_cast<BYTE>(c);
                stored[i + 1] = static_cast<BYTE>(c >> 8);
            }
            // A BSTR may hold an odd number of bytes. With 5 bytes the loop fills 0 to 3 and stops
            // at i = 4, and the last byte is copied here.
            if (bytes % 2)
                stored[bytes - 1] = reinterpret_cast<const BYTE*>(value.bstrVal)[bytes - 1];
            ar.Write(stored.data(), bytes);
            break;
        }
        // Combined types such as VT_ARRAY or VT_BYREF with a base type match no case and end here,
        // before anything has been written.
        default:
            CArchiveException::Throw(CArchiveException::genericException, ar.m_strFileName);
    }
    return ar;
}

CArchive& operator>>(CArchive& ar, COleVariant& value) {
    WORD type;
    ar >> type;
    VARIANT loaded;
    VariantInit(&loaded);
    loaded.vt = type;
    switch (type) {
        case VT_EMPTY:
        case VT_NULL:
            break;
        case VT_BOOL: {
            WORD b;
            ar >> b;
            loaded.boolVal = static_cast<VARIANT_BOOL>(b);
            break;
        }
        case VT_UI1:
            ar >> loaded.bVal;
            break;
        case VT_I1: {
            BYTE b;
            ar >> b;
            loaded.cVal = static_cast<CHAR>(b);
            break;
        }
        case VT_I2:
        case VT_UI2: {
            WORD w;
            ar >> w;
            loaded.uiVal = w;
            break;
        }
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR: {
            DWORD d;
            ar >> d;
            loaded.ulVal = d;
            break;
        }
        case VT_I8:
        case VT_UI8:
        case VT_CY: {
            unsigned long long q;
            ar >> q;
            loaded.ullVal = q;
            break;
        }
        case VT_R4:
            ar >> loaded.fltVal;
            break;
        case VT_R8:
            ar >> loaded.dblVal;
            break;
        case VT_DATE:
            ar >> loaded.date;
            break;
        case VT_BSTR: {
            DWORD bytes;
            ar >> bytes;
            // Read before allocating: a length that the data does not hold ends in endOfFile.
            std::vector<BYTE> stored;
            for (DWORD done = 0; done < bytes;) {
                // 150000 bytes arrive as 65536, 65536 and 18928, so a damaged length resizes the
                // buffer by at most one part beyond the data really read.
                const DWORD part = std::min<DWORD>(bytes - done, 65536);
                stored.resize(done + part);
                ar.ReadExact(stored.data() + done, part);
                done += part;
            }
            // With a null source the string gets its length and terminator but no defined content;
            // the code below fills it.
            loaded.bstrVal = SysAllocStringByteLen(nullptr, bytes);
            if (!loaded.bstrVal)
                throw std::bad_alloc();
            for (DWORD i = 0; i + 1 < bytes; i += 2)
                loaded.bstrVal[i / 2] = static_cast<char16_t>(stored[i] | (stored[i + 1] << 8));
            if (bytes % 2)
                reinterpret_cast<BYTE*>(loaded.bstrVal)[bytes - 1] = stored[bytes - 1];
            break;
        }
        default:
            CArchiveException::Throw(CArchiveException::badSchema, ar.m_strFileName);
    }
    // Ownership of a loaded BSTR passes to value here, so loaded must not be cleared afterwards.
    value.Attach(loaded);
    return ar;
}

#include "app/foundation/std_istream.h"

#include <istream>
#include <ostream>

namespace fw {

HRESULT StdIStream::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG StdIStream::AddRef() { return static_cast<ULONG>(++_ref_count); }

ULONG StdIStream::Release() {
    const LONG count = --_ref_count;
    return static_cast<ULONG>(count < 0 ? 0 : count);
}

HRESULT StdIStream::Read(void*, ULONG, ULONG*) { return S_FALSE; }
HRESULT StdIStream::Write(const void*, ULONG, ULONG*) { return S_FALSE; }
HRESULT StdIStream::Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return S_FALSE; }
HRESULT StdIStream::SetSize(ULARGE_INTEGER) { return S_FALSE; }
HRESULT StdIStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return S_FALSE; }
HRESULT StdIStream::Commit(DWORD) { return S_OK; }
HRESULT StdIStream::Revert() { return S_FALSE; }
HRESULT StdIStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return S_FALSE; }
HRESULT StdIStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return S_FALSE; }
HRESULT StdIStream::Stat(STATSTG*, DWORD) { return S_FALSE; }
HRESULT StdIStream::Clone(IStream**) { return S_FALSE; }

HRESULT StdIStream::ReadFrom(std::istream& in, void* buffer, ULONG size, ULONG* read) {
    in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    const auto count = static_cast<ULONG>(in.gcount());
    if (read != nullptr) *read = count;
    return count > 0 ? S_OK : S_FALSE;
}

HRESULT StdIStream::WriteTo(std::ostream& out, const void* data, ULONG size, ULONG* written) {
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    const ULONG count = out.bad() || out.fail() ? 0 : size;
    if (written != nullptr) *written = count;
    return count > 0 || size == 0 ? S_OK : S_FALSE;
}

HRESULT StdIStream::Flush(std::ostream& out) {
    out.flush();
    return S_OK;
}

}  // namespace fw

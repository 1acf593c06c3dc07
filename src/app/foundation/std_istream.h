#pragma once

#include <atomic>
#include <iosfwd>

#include "platform/object/stream.h"

namespace fw {

// Lets a component that reads or writes through IStream (the XML document, for one) use one of the
// standard library's streams for the length of one call. An adapter lives on the stack of the
// function that hands it over; Release never deletes it, so the component must be done with it
// when the call returns. The wrapped stream is not owned and must outlive the adapter.
//
// Positioning, sizing, statistics and cloning are not supported: they answer S_FALSE and leave
// their out parameters alone. A query for ISequentialStream is refused on purpose; only IUnknown
// and IStream are answered.
class StdIStream : public IStream {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* data, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** stream) override;
    virtual ~StdIStream() = default;

    ULONG GetRefCount() const { return static_cast<ULONG>(_ref_count.load()); }

protected:
    StdIStream() = default;
    StdIStream(const StdIStream&) = delete;
    StdIStream& operator=(const StdIStream&) = delete;

    // S_OK when at least one byte was read, else S_FALSE.
    static HRESULT ReadFrom(std::istream& in, void* buffer, ULONG size, ULONG* read);
    // S_OK when the bytes went out (or there were none), else S_FALSE with a count of 0.
    static HRESULT WriteTo(std::ostream& out, const void* data, ULONG size, ULONG* written);
    static HRESULT Flush(std::ostream& out);

private:
    std::atomic<LONG> _ref_count{0};
};

// A component reads from `in`.
class StdIStreamInput : public StdIStream {
public:
    explicit StdIStreamInput(std::istream* in) : _in(in) {}
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override { return ReadFrom(*_in, buffer, size, read); }

private:
    std::istream* _in;
};

// A component writes into `out`; Commit flushes it.
class StdIStreamOutput : public StdIStream {
public:
    explicit StdIStreamOutput(std::ostream* out) : _out(out) {}
    HRESULT Write(const void* data, ULONG size, ULONG* written) override { return WriteTo(*_out, data, size, written); }
    HRESULT Commit(DWORD) override { return Flush(*_out); }

private:
    std::ostream* _out;
};

// Both over one stream.
class StdIStreamIO : public StdIStream {
public:
    explicit StdIStreamIO(std::iostream* stream) : _stream(stream) {}
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override { return ReadFrom(*_stream, buffer, size, read); }
    HRESULT Write(const void* data, ULONG size, ULONG* written) override {
        return WriteTo(*_stream, data, size, written);
    }
    HRESULT Commit(DWORD) override { return Flush(*_stream); }

private:
    std::iostream* _stream;
};

}  // namespace fw

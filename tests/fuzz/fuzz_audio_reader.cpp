// Feeds arbitrary bytes to the audio tracks' reader as a file: whether it knows the format, and
// for one it opens, its description and a bounded part of its CD audio stream (the start, a seek
// into the middle with a byte count that splits a frame, a rewind). A damaged file must be refused
// or read inside its bytes, and the stream must never give more than the length it reports.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disc/content/audio_reader.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "platform/object/variant.h"
#include "scratch.h"

namespace {

using namespace fw::disc::content;

std::string WriteInput(const uint8_t* data, size_t size) { return fw::fuzzing::WriteScratch("input", data, size); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ComPtr<IAudioReader> reader;
    if (FAILED(CreateAudioReader(reader.ReleaseAndGetAddressOf()))) __builtin_trap();
    const std::string path = WriteInput(data, size);
    const std::u16string wide = fw::Utf8ToUtf16(path);
    BSTR name = SysAllocString(wide.c_str());

    VARIANT_BOOL known = VARIANT_FALSE;
    reader->CanRead(name, &known);
    ComPtr<IAudioFile> file;
    if (SUCCEEDED(reader->OpenFile(name, file.ReleaseAndGetAddressOf()))) {
        TAudioFileInfo info;
        LONG value = 0;
        file->GetInfo(&info);
        file->GetAudioValue(&value);
        BSTR format = nullptr;
        file->GetFormatName(&format);
        SysFreeString(format);
        ComPtr<IStream> stream;
        if (FAILED(file->QueryInterface(IID_IStream, stream.ReleaseAndGetVoidAddress()))) __builtin_trap();
        std::vector<uint8_t> buffer(32771);
        ULONG read = 0;
        uint64_t total = 0;
        // Each read counted once, the last one too when it ended the stream.
        for (int i = 0; i < 4; ++i) {
            read = 0;
            const HRESULT got = stream->Read(buffer.data(), ULONG(buffer.size()), &read);
            total += read;
            if (got != S_OK) break;
        }
        if (total > info.CdBytes) __builtin_trap();
        LARGE_INTEGER middle{};
        middle.QuadPart = LONGLONG(info.CdBytes / 2 + 1);
        ULARGE_INTEGER at{};
        if (stream->Seek(middle, STREAM_SEEK_SET, &at) == S_OK) {
            read = 0;
            stream->Read(buffer.data(), 4097, &read);
            if (at.QuadPart + read > info.CdBytes) __builtin_trap();
        }
        file->Rewind();
        stream->Read(buffer.data(), 9, &read);
    }
    SysFreeString(name);
    std::remove(path.c_str());
    return 0;
}

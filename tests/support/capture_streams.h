#pragma once

// Memory streams for the capture contract's XML methods (header only).

#include <string>

#include "platform/object/com_ptr.h"
#include "platform/object/stream.h"

namespace fw::test {

inline ComPtr<IStream> MemoryStream(const std::string& text = {}) {
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (!text.empty()) {
        ULONG written = 0;
        stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    }
    return stream;
}

// Everything written to the stream, from its start.
inline std::string StreamText(IStream* stream) {
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    std::string text;
    char buffer[4096];
    for (;;) {
        ULONG read = 0;
        if (FAILED(stream->Read(buffer, sizeof buffer, &read)) || read == 0)
            break;
        text.append(buffer, read);
    }
    return text;
}

}  // namespace fw::test

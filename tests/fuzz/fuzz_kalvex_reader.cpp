// Feeds arbitrary bytes to the file-system library's reader as a volume: sector s of the volume
// is sector (s mod n) of the input, so that a small input reaches every descriptor the reader
// looks for. Every file system is listed down its directories; a damaged volume must end in an
// error code, never in a crash, a hang or a leak.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "disc/udf/kalvex.h"

namespace {

using namespace fw::kalvex;

struct Input {
    const uint8_t* data;
    size_t sectors;
};

int32_t ReadSector(void* context, ReadRequest* request) {
    const auto* input = static_cast<const Input*>(context);
    if (request->count > 4096) return 1;
    for (uint32_t i = 0; i < request->count; ++i) {
        const size_t s = (size_t(request->first) + i) % input->sectors;
        std::memcpy(request->buffer + size_t(i) * 2048, input->data + s * 2048, 2048);
    }
    return 0;
}

void Walk(void* reader, uint32_t directory, int depth, int* budget) {
    if (depth > 8) return;
    std::vector<ReadEntry> folders;
    ReadEntry e;
    for (int32_t c = udfGetFirstFile(reader, directory, &e); c == 0 && --*budget > 0; c = udfGetNextFile(reader, &e))
        if (e.kind == 1) folders.push_back(e);
    for (const ReadEntry& f : folders) Walk(reader, f.directory, depth + 1, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2048) return 0;
    Input input{data, size / 2048};
    ReadParameters p;
    p.context = &input;
    p.callback = &ReadSector;
    void* reader = udfReadInit(&p);
    if (reader == nullptr) return 0;
    for (int kind : {1, 16, 257, 258}) {
        ReadInformation info;
        info.kind = kind;
        udfGetReadInformation(reader, &info);
    }
    for (uint32_t fs = 0; fs < 3; ++fs) {
        if (udfSetReadFileSystem(reader, fs) != 0) continue;
        int budget = 2000;
        Walk(reader, 0, 0, &budget);
    }
    udfReadDeInit(reader);
    return 0;
}

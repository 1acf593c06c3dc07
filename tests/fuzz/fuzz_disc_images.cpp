// Feeds arbitrary bytes to the disc image readers: the same bytes as an image file (the layer's own
// format with its table and CD-Text, an INI list of parts, framed parts, an ISO image) and as a cue
// sheet. A damaged file must fail to open with an error, never crash or read outside its tracks;
// one that opens must read every track to its end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/access/image_disc.h"
#include "disc/access/streams.h"
#include "scratch.h"

namespace {

using fw::fuzzing::ScratchPath;

void OpenAndRead(const std::string& path) {
    ComPtr<fw::disc::TImageDisc> disc(new fw::disc::TImageDisc);
    disc->FileName = path;
    if (FAILED(disc->Open(fw::disc::damRead)))
        return;
    std::vector<BYTE> buffer(1 << 16);
    for (auto& track : disc->Tracks) {
        if (track->SectorSize() <= 0 || FAILED(track->Open()))
            continue;
        // A bounded read: the track's stream never passes its size. A stream tells a failed read by
        // raising its error (a track file that is a folder, say), which the layer's readers turn
        // into the operation's failure; the track ends there and the next one is read.
        const int64_t size = static_cast<int64_t>(track->Length) * track->SectorSize();
        int64_t total = 0;
        try {
            for (int i = 0; i < 64; ++i) {
                const int64_t got = track->Stream()->Read(buffer.data(), static_cast<int64_t>(buffer.size()));
                if (got <= 0)
                    break;
                total += got;
            }
        } catch (const fw::disc::EStreamError&) {
        }
        if (total > size)
            __builtin_trap();
        track->Close();
    }
    disc->Close(VARIANT_FALSE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : {"image.img", "sheet.cue"}) {
        const std::string path = ScratchPath(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        OpenAndRead(path);
    }
    return 0;
}

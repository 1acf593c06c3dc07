// Feeds arbitrary bytes to the scene-file reader: the header, the two tape records with their
// dropped-frame records, and the scene list with its clips and scenes. A damaged file must fail with
// an empty scene list and no records, never crash; one that reads must write and read back to an
// equal scene list.
// With FW_SCENE_SEEDS set to a folder, the target first writes a scene file there as the album
// keeps one beside a captured video.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/model/clip_list.h"
#include "app/model/source_tape.h"
#include "movie_seed.h"
#include "scratch.h"

using fw::fuzzing::ScratchPath;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("FW_SCENE_SEEDS")) {
        // The seed's tape names a video in this process's scratch folder, which is gone when the
        // seed is read: an input whose name becomes an MPEG file's finds no older scene file beside
        // it to move (the seed itself, were the video named beside it).
        const fw::RefPtr<fw::SourceTape> tape = fw::fuzzing::SeedTape(ScratchPath("holiday.avi"));
        if (tape->WriteSceneFile() != 1) std::abort();
        std::filesystem::copy_file(tape->GetSceneFilePath(), std::string(seeds) + "/holiday.scn",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string video = ScratchPath("tape.avi");
    fw::RefPtr<fw::SourceTape> tape = new fw::SourceTape(video, 0);
    std::ofstream(tape->GetSceneFilePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!tape->ReadSceneFile()) {
        if (tape->GetScenes() && !tape->GetScenes()->IsEmpty()) __builtin_trap();
        if (tape->GetTapeSync() != nullptr && size > 0) {
            // A failed read takes the records with it; asking again reads the file again and fails.
            __builtin_trap();
        }
        return 0;
    }
    const fw::RefPtr<fw::ClipList> read = tape->GetScenes()->Clone();
    const fw::Timecode start = tape->GetStart();
    if (!tape->WriteSceneFile()) __builtin_trap();
    fw::RefPtr<fw::SourceTape> again = new fw::SourceTape(video, 0);
    if (!again->ReadSceneFile() || !again->GetScenes()->Equals(*read) || again->GetStart() != start) __builtin_trap();
    return 0;
}
